// The help engine's stand-in: "control.hlp" at context 9000 opens the program's own help window,
// a modeless top-level window showing the embedded help.txt; HELP_QUIT closes it.
//
// help.txt is plain text: "# " starts the title, "## " a heading, "- " an item of a list, and a
// blank line ends a paragraph. The text is wrapped to the window; the keys scroll it when the
// screen is too small for all of it, and Esc closes the window.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi.h"
#include "platform/profile/profile.h"

namespace plat::help {

namespace {

constexpr char kClassName[] = "SweetsavHelp";
constexpr char kCaption[] = "Sweetfall Hearts Help";
constexpr char kHelpFile[] = "control.hlp";
constexpr DWORD kContextPasswords = 9000;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

using controls::paint::kFace;
using controls::paint::kShadow;
constexpr COLORREF kPaper = RGB(255, 255, 255), kInk = RGB(0, 0, 0), kHeadingInk = RGB(0, 0, 128),
                   kTrack = RGB(224, 224, 224);

// Sizes in pixels at 96 dots per inch.
constexpr int kTextWidth = 580, kMargin = 12, kBulletIndent = 16, kParagraphGap = 7,
              kScrollBar = 16, kScreenGap = 8;

enum class Kind { Title, Heading, Body, Bullet };
constexpr int kKinds = 4;

struct Block {
    Kind kind;
    std::string text;
};

struct Line {
    Kind kind;
    int x, y;
    std::string text;
    bool first_of_item = false;  // the line that carries a list item's bullet
};

struct HelpWindow : ExtraOf<HelpWindow> {
    HFONT fonts[kKinds] = {};
    std::vector<Line> lines;
    int content_height = 0;  // the text's height with its margins
    int line_step = 1;       // what Up and Down scroll by
    int scroll = 0;          // how far the text is scrolled up
};

HWND &help_window() { return dialog::layer_state().help_window; }

int scaled(int px) {
    return MulDiv(static_cast<int16_t>(px), static_cast<int16_t>(backend().dpi_y()), 96);
}

std::vector<Block> parse(std::string_view text) {
    std::vector<Block> blocks;
    bool open = false;  // the last block is a paragraph that a further line continues
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(' ') == std::string_view::npos) {
            open = false;
        } else if (line.starts_with("## ")) {
            blocks.push_back({Kind::Heading, std::string(line.substr(3))});
            open = false;
        } else if (line.starts_with("# ")) {
            blocks.push_back({Kind::Title, std::string(line.substr(2))});
            open = false;
        } else if (line.starts_with("- ")) {
            blocks.push_back({Kind::Bullet, std::string(line.substr(2))});
            open = true;
        } else if (open) {
            blocks.back().text.append(" ").append(line);
        } else {
            blocks.push_back({Kind::Body, std::string(line)});
            open = true;
        }
    }
    return blocks;
}

HFONT make_font(Kind kind) {
    LOGFONT lf{};
    int points = kind == Kind::Title ? 12 : 10;
    lf.lfHeight = static_cast<int16_t>(
        -MulDiv(static_cast<int16_t>(points), static_cast<int16_t>(backend().dpi_y()), 72));
    lf.lfWeight = kind == Kind::Title || kind == Kind::Heading ? FW_BOLD : FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", "Liberation Sans");
    return CreateFontIndirect(&lf);
}

int width_of(HDC dc, std::string_view s) {
    return LOWORD(GetTextExtent(dc, s.data(), static_cast<int16_t>(s.size())));
}

// Breaks a block into lines no wider than `width`, at blanks; a word wider than that stands alone.
std::vector<std::string> wrap(HDC dc, std::string_view text, int width) {
    std::vector<std::string> out;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        std::size_t end = std::min(text.find(' ', start), text.size());
        std::string_view word = text.substr(start, end - start);
        std::string candidate =
            current.empty() ? std::string(word) : current + " " + std::string(word);
        if (!current.empty() && width_of(dc, candidate) > width) {
            out.push_back(current);
            current = std::string(word);
        } else {
            current = candidate;
        }
        pos = end;
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

void lay_out(HelpWindow &h, const std::vector<Block> &blocks, int text_width) {
    HDC dc = GetDC(0);
    int y = scaled(kMargin);
    int gap = scaled(kParagraphGap), indent = scaled(kBulletIndent), left = scaled(kMargin);
    bool first = true;
    for (const Block &b : blocks) {
        int k = static_cast<int>(b.kind);
        HGDIOBJ old = SelectObject(dc, h.fonts[k]);
        int height = HIWORD(GetTextExtent(dc, "Ag", 2));
        if (b.kind == Kind::Body) h.line_step = height;
        if (!first)
            y += b.kind == Kind::Heading ? 2 * gap : (b.kind == Kind::Bullet ? gap / 2 : gap);
        first = false;
        int x = b.kind == Kind::Bullet ? left + indent : left;
        bool first_line = true;
        for (std::string &text : wrap(dc, b.text, text_width - (x - left))) {
            h.lines.push_back(
                {b.kind, x, y, std::move(text), b.kind == Kind::Bullet && first_line});
            first_line = false;
            y += height;
        }
        if (b.kind == Kind::Title) y += gap;
        SelectObject(dc, old);
    }
    ReleaseDC(0, dc);
    h.content_height = y + scaled(kMargin);
}

HelpWindow *help_of(HWND hwnd) { return extra_of<HelpWindow>(hwnd); }

int client_height(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.bottom - r.top;
}

int max_scroll(HWND hwnd, const HelpWindow &h) {
    return std::max(0, h.content_height - client_height(hwnd));
}

using controls::paint::fill;

// A plain classic scroll bar at the right edge, shown only when the text does not fit: a light
// track with a raised thumb whose place and size tell what part of the text is in view.
void paint_scroll_bar(HDC dc, HWND hwnd, const HelpWindow &h, const RECT &client) {
    int total = h.content_height, view = client.bottom - client.top;
    int l = client.right - scaled(kScrollBar), r = client.right;
    fill(dc, l, client.top, r, client.bottom, kTrack);
    fill(dc, l, client.top, l + 1, client.bottom, kInk);
    int thumb = std::max(scaled(kScrollBar), view * view / total);
    int top = (view - thumb) * h.scroll / std::max(1, max_scroll(hwnd, h));
    int tl = l + 1, tr = r, tb = top + thumb;
    fill(dc, tl, top, tr, tb, kInk);
    fill(dc, tl, top + 1, tr - 1, tb - 1, kShadow);
    fill(dc, tl, top + 1, tr - 2, tb - 2, RGB(255, 255, 255));
    fill(dc, tl + 1, top + 2, tr - 2, tb - 2, kShadow);
    fill(dc, tl + 1, top + 2, tr - 3, tb - 3, kFace);
}

void paint(HWND hwnd, HelpWindow &h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    fill(dc, client.left, client.top, client.right, client.bottom, kPaper);
    SetBkMode(dc, TRANSPARENT);
    int view = client.bottom - client.top;
    for (const Line &line : h.lines) {
        int y = line.y - h.scroll;
        if (y > view || y < -2 * h.line_step) continue;
        HGDIOBJ old = SelectObject(dc, h.fonts[static_cast<int>(line.kind)]);
        SetTextColor(dc,
                     line.kind == Kind::Title || line.kind == Kind::Heading ? kHeadingInk : kInk);
        if (line.first_of_item)
            TextOut(dc, static_cast<int16_t>(line.x - scaled(kBulletIndent) + scaled(4)),
                    static_cast<int16_t>(y), "\x95", 1);  // the code page's bullet
        TextOut(dc, static_cast<int16_t>(line.x), static_cast<int16_t>(y), line.text.c_str(),
                static_cast<int16_t>(line.text.size()));
        SelectObject(dc, old);
    }
    if (h.content_height > view) paint_scroll_bar(dc, hwnd, h, client);
    EndPaint(hwnd, &ps);
}

void scroll_to(HWND hwnd, HelpWindow &h, int to) {
    int s = std::clamp(to, 0, max_scroll(hwnd, h));
    if (s == h.scroll) return;
    h.scroll = s;
    InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT help_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HelpWindow *h = help_of(hwnd);
    if (!h) return DefWindowProc(hwnd, msg, wParam, lParam);
    int page = std::max(h->line_step, client_height(hwnd) - h->line_step);
    switch (msg) {
    case WM_PAINT:
        paint(hwnd, *h);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers everything
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP:
            scroll_to(hwnd, *h, h->scroll - h->line_step);
            break;
        case VK_DOWN:
            scroll_to(hwnd, *h, h->scroll + h->line_step);
            break;
        case VK_PRIOR:
            scroll_to(hwnd, *h, h->scroll - page);
            break;
        case VK_NEXT:
        case VK_SPACE:
            scroll_to(hwnd, *h, h->scroll + page);
            break;
        case VK_HOME:
            scroll_to(hwnd, *h, 0);
            break;
        case VK_END:
            scroll_to(hwnd, *h, max_scroll(hwnd, *h));
            break;
        case VK_ESCAPE:
            PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        }
        return 0;
    case WM_MOUSEWHEEL:
        // Three lines a notch, up for a turn away from the user.
        scroll_to(hwnd, *h,
                  h->scroll - 3 * h->line_step * static_cast<int16_t>(wParam) / WHEEL_DELTA);
        return 0;
    case WM_LBUTTONDOWN: {
        int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
        if (dialog::on_system_box(hwnd, x, y)) {
            PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (h->content_height > client_height(hwnd)) {
            RECT r;
            GetClientRect(hwnd, &r);
            if (x >= r.right - scaled(kScrollBar))
                scroll_to(hwnd, *h,
                          y < client_height(hwnd) / 2 ? h->scroll - page : h->scroll + page);
        }
        return 0;
    }
    case WM_DESTROY:
        for (HFONT &f : h->fonts) {
            if (f) DeleteObject(f);
            f = 0;
        }
        if (help_window() == hwnd) help_window() = 0;
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

bool is_open() {
    HWND &window = help_window();
    if (window && !(IsWindow(window) && help_of(window))) window = 0;  // gone with a reset
    return window != 0;
}

// The help window belongs to the window that asked for it: it opens on that window's monitor,
// and when it closes the activation goes back there.
bool open_help(HWND requester) {
    if (is_open()) {
        ShowWindow(help_window(), SW_SHOWNORMAL);
        SetActiveWindow(help_window());
        return true;
    }
    auto text = resource::file("help.txt");
    if (!text) return false;

    dialog::ensure_setup();  // the classic frame, when the display draws none
    WNDCLASS wc{};
    wc.lpfnWndProc = help_proc;
    wc.lpszClassName = kClassName;
    register_system_class(wc);

    HWND hwnd = CreateWindowEx(0, kClassName, kCaption, kStyle, 0, 0, 100, 100,
                               top_level_of(requester), 0, 0, 0);
    Window *w = find_window(hwnd);
    if (!w) return false;
    auto state = std::make_unique<HelpWindow>();
    HelpWindow &h = *state;
    for (int k = 0; k < kKinds; ++k) h.fonts[k] = make_font(static_cast<Kind>(k));
    w->extra = std::move(state);

    // On the monitor of the window that asked (the pointer's without one).
    Rect mon = placement_monitor(w->owner);
    int sw = mon.w, sh = mon.h;
    int frame_w = w->insets.left + w->insets.right, frame_h = w->insets.top + w->insets.bottom;
    int text_width =
        std::min(scaled(kTextWidth), sw - frame_w - 2 * scaled(kMargin) - scaled(kScrollBar));
    lay_out(h, parse(*text), text_width);
    int width = text_width + 2 * scaled(kMargin) + frame_w;
    int height = std::min(h.content_height + frame_h, sh - 2 * scaled(kScreenGap));
    if (h.content_height + frame_h > height) width += scaled(kScrollBar);
    // Top right, where it leaves the dialogs that asked for it in sight.
    int x = mon.x + std::max(0, sw - width - scaled(kScreenGap));
    int y = mon.y + std::max(0, (sh - height) / 2);
    MoveWindow(hwnd, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
               static_cast<int16_t>(height), FALSE);

    help_window() = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetActiveWindow(hwnd);
    return IsWindow(hwnd);
}

void close_help() {
    if (is_open()) DestroyWindow(help_window());
    help_window() = 0;
}

}  // namespace

}  // namespace plat::help

BOOL WinHelp(HWND hWnd, LPCSTR lpszHelp, UINT uCommand, DWORD dwData) {
    using namespace plat;
    if (!lpszHelp || lstrcmpi(lpszHelp, help::kHelpFile) != 0) return FALSE;
    switch (uCommand) {
    case HELP_CONTEXT:
        if (dwData != help::kContextPasswords) return FALSE;
        if (take_fault(Fault::WinHelp)) return FALSE;
        return help::open_help(hWnd) ? TRUE : FALSE;
    case HELP_QUIT:
        help::close_help();
        return TRUE;
    default:
        return FALSE;
    }
}
