// EDIT, single line: caret and selection, the editing keys, a text limit (EM_LIMITTEXT), '*' for
// each character of a password field, and, without ES_AUTOHSCROLL, no more text than the field
// shows. The parent hears of focus gain, focus loss and every change of the text (WM_COMMAND).
// A password field may take any character (EM_SETANYCHAR): its text is then UTF-8.
#include <algorithm>

#include "lockcore/cp1252.h"
#include "platform/controls/control_procs.h"
#include "platform/controls/paint.h"
#include "platform/gdi/gdi_internal.h"

namespace plat::controls {

namespace {

constexpr std::size_t kDefaultLimit = 30000;
// Between the border and the text, left and right: 2 pixels at 96 dpi.
int margin() { return paint::px(2); }

struct EditState : ExtraOf<EditState> {
    std::size_t caret = 0, anchor = 0;  // the selection runs between them
    std::size_t limit = kDefaultLimit;
    int scroll = 0;  // pixels of text scrolled off to the left
    bool focused = false, dragging = false;
    bool any_char = false;  // the text is UTF-8, and positions count characters, not bytes
    HFONT font = 0;         // from WM_SETFONT
};

EditState *state(HWND h) { return extra_of<EditState>(h); }

int border_of(const Window &w) { return (w.style & WS_BORDER) ? 2 * paint::line() : 0; }

// The width inside the border and margins that text may take.
int text_room(const Window &w) {
    int width = w.rect.right - w.rect.left;
    return std::max(0, width - 2 * border_of(w) - 2 * margin());
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The characters of a text: its bytes, or in UTF-8 the bytes that start a character.
std::size_t length_of(const EditState &s, std::string_view text) {
    if (!s.any_char) return text.size();
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

// Where the character at a position starts, in bytes.
std::size_t byte_at(const EditState &s, std::string_view text, std::size_t pos) {
    if (!s.any_char) return std::min(pos, text.size());
    std::size_t i = 0;
    for (; i < text.size() && pos > 0; --pos)
        for (++i; i < text.size() && continuation(text[i]);) ++i;
    return i;
}

std::string utf8_of(char32_t u) {
    std::string out;
    lockcore::utf8_append(out, u);
    return out;
}

// A character that is text: no control character, surrogate or value past Unicode's last.
bool is_text(char32_t u) {
    return u >= 0x20 && !(u >= 0x7F && u < 0xA0) && !(u >= 0xD800 && u < 0xE000) && u <= 0x10FFFF;
}

std::string shown(const Window &w, const EditState &s, std::string_view text) {
    if (w.style & ES_PASSWORD) return std::string(length_of(s, text), '*');
    return std::string(text);
}

int width_of(HWND h, std::string_view text) {
    paint::ControlFont font(h);
    paint::MeasureDc dc(font.get());
    return paint::text_width(dc.get(), text);
}

void notify(HWND h, WORD code) {
    Window *w = find_window(h);
    if (!w || !w->parent) return;
    SendMessage(w->parent, WM_COMMAND, w->id, MAKELONG(h, code));
}

// Keeps the caret inside the field for a field that scrolls.
void scroll_to_caret(HWND h, EditState &s) {
    Window *w = find_window(h);
    if (!(w->style & ES_AUTOHSCROLL)) {
        s.scroll = 0;
        return;
    }
    std::string text = shown(*w, s, w->text);
    int x = width_of(h, std::string_view(text).substr(0, s.caret));
    int room = text_room(*w);
    if (x - s.scroll > room) s.scroll = x - room;
    if (x < s.scroll) s.scroll = std::max(0, x - room / 3);
}

void changed_view(HWND h, EditState &s) {
    scroll_to_caret(h, s);
    InvalidateRect(h, nullptr, FALSE);
}

// A typed character the field cannot take: the warning sound, and the parent hears of it, so that a
// dialog can tell an entry the user typed from one left empty.
void refuse_typed(HWND h) {
    MessageBeep(0);
    notify(h, EN_MAXTEXT);
}

// Replaces the selection with `insert`, refusing what would pass the limit or the field's width.
bool replace_selection(HWND h, EditState &s, std::string_view insert) {
    Window *w = find_window(h);
    std::size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
    std::size_t from = byte_at(s, w->text, a), to = byte_at(s, w->text, b);
    // Built in one buffer, and every buffer given up is wiped, so that a password typed into a
    // field leaves no copies behind in freed memory.
    std::string text;
    text.reserve(w->text.size() + insert.size());
    text.append(w->text, 0, from).append(insert).append(w->text, to, std::string::npos);
    bool refused = !insert.empty() &&
                   (text.size() > s.limit || (!(w->style & ES_AUTOHSCROLL) &&
                                              width_of(h, shown(*w, s, text)) > text_room(*w)));
    if (refused || (text == w->text && a == b)) {
        wipe_text(text);
        return false;
    }
    wipe_text(w->text);
    w->text = std::move(text);
    s.caret = s.anchor = a + length_of(s, insert);
    changed_view(h, s);
    notify(h, EN_CHANGE);
    return true;
}

// The character boundary nearest to a point of the client area.
std::size_t caret_at(HWND h, const EditState &s, int x) {
    Window *w = find_window(h);
    std::string text = shown(*w, s, w->text);
    int target = x - border_of(*w) - margin() + s.scroll;
    paint::ControlFont font(h);
    paint::MeasureDc dc(font.get());
    std::size_t best = 0;
    int best_d = std::abs(target);
    for (std::size_t i = 1; i <= text.size(); ++i) {
        int d = std::abs(paint::text_width(dc.get(), std::string_view(text).substr(0, i)) - target);
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

void move_caret(HWND h, EditState &s, std::size_t to, bool extend) {
    s.caret = to;
    if (!extend) s.anchor = to;
    changed_view(h, s);
}

void key_down(HWND h, EditState &s, WPARAM vk) {
    Window *w = find_window(h);
    std::size_t len = length_of(s, w->text);
    bool extend = shift_down();
    std::size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
    switch (vk) {
    case VK_LEFT:
        move_caret(h, s, (a != b && !extend) ? a : (s.caret > 0 ? s.caret - 1 : 0), extend);
        break;
    case VK_RIGHT:
        move_caret(h, s, (a != b && !extend) ? b : std::min(len, s.caret + 1), extend);
        break;
    case VK_HOME:
        move_caret(h, s, 0, extend);
        break;
    case VK_END:
        move_caret(h, s, len, extend);
        break;
    case VK_DELETE:
        if (a == b && b < len) {
            s.anchor = a;
            s.caret = b + 1;
        }
        replace_selection(h, s, "");
        break;
    default:
        break;
    }
}

void char_typed(HWND h, EditState &s, unsigned char ch) {
    if (ch == 8) {
        std::size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
        if (a == b && a > 0) {
            s.anchor = a - 1;
            s.caret = a;
        }
        replace_selection(h, s, "");
        return;
    }
    if (ch < 0x20 || ch == 0x7F) return;  // control characters are not text
    if (!s.any_char) {
        char c = static_cast<char>(ch);
        if (!replace_selection(h, s, std::string_view(&c, 1))) refuse_typed(h);
        return;
    }
    // In UTF-8; a byte the code page leaves undefined is no character.
    char32_t u = gdi::cp1252_to_unicode(ch);
    std::string typed = is_text(u) ? utf8_of(u) : std::string();
    if (typed.empty() || !replace_selection(h, s, typed)) refuse_typed(h);
    wipe_text(typed);
}

// A character beyond code page 1252: taken by a field that takes any character, else refused.
void wide_typed(HWND h, EditState &s, char32_t u) {
    if (!s.any_char || !is_text(u)) {
        // Nothing is shown and nothing taken: the text holds only code page 1252.
        refuse_typed(h);
        notify(h, EN_OUTSIDE_1252);
        return;
    }
    std::string typed = utf8_of(u);
    if (!replace_selection(h, s, typed)) refuse_typed(h);
    wipe_text(typed);
}

void paint_edit(HWND h, const EditState &s) {
    Window *w = find_window(h);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    int bw = border_of(*w);
    bool enabled = !(w->style & WS_DISABLED);
    if (bw) {
        paint::ring(dc, 0, 0, r.right, r.bottom, paint::kShadow, paint::kHighlight);
        int l = paint::line();
        paint::ring(dc, l, l, r.right - l, r.bottom - l, paint::kBlack, paint::kFace);
    }
    RECT inner{static_cast<int16_t>(bw), static_cast<int16_t>(bw),
               static_cast<int16_t>(r.right - bw), static_cast<int16_t>(r.bottom - bw)};
    paint::fill(dc, inner.left, inner.top, inner.right, inner.bottom,
                enabled ? paint::kWindow : paint::kFace);

    paint::ControlFont font(h);
    HGDIOBJ old = SelectObject(dc, font.get());
    std::string text = shown(*w, s, w->text);
    int lh = paint::line_height(dc);
    int x0 = bw + margin() - s.scroll, y = bw + std::max(0, (inner.bottom - inner.top - lh) / 2);
    RECT clip{static_cast<int16_t>(bw + paint::line()), inner.top,
              static_cast<int16_t>(inner.right - paint::line()), inner.bottom};
    std::size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
    if (!s.focused) a = b = 0;  // the selection shows only while the field has the focus
    auto piece = [&](std::size_t from, std::size_t to, COLORREF colour) {
        if (to <= from) return;
        int x = x0 + paint::text_width(dc, std::string_view(text).substr(0, from));
        paint::Line line{text.substr(from, to - from)};
        paint::draw_line(dc, x, y, line, colour, clip);
    };
    COLORREF ink = enabled ? paint::kBlack : paint::kGrayText;
    piece(0, a, ink);
    if (b > a) {
        int xa = x0 + paint::text_width(dc, std::string_view(text).substr(0, a));
        int xb = x0 + paint::text_width(dc, std::string_view(text).substr(0, b));
        paint::fill(dc, std::max<int>(xa, clip.left), y, std::min<int>(xb, clip.right), y + lh,
                    paint::kSelection);
        piece(a, b, paint::kSelectionText);
    }
    piece(b, text.size(), ink);
    if (s.focused && a == b) {
        int cx = x0 + paint::text_width(dc, std::string_view(text).substr(0, s.caret));
        cx = std::clamp<int>(cx, clip.left, clip.right - 1);
        paint::fill(dc, cx, y, cx + paint::line(), y + lh, paint::kBlack);
    }
    SelectObject(dc, old);
    EndPaint(h, &ps);
}

}  // namespace

std::string edit_display_text(HWND edit) {
    Window *w = find_window(edit);
    EditState *s = state(edit);
    return w && s ? shown(*w, *s, w->text) : std::string();
}

LRESULT edit_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        if (Window *w = find_window(h)) w->extra = std::make_unique<EditState>();
        return 0;
    }
    EditState *s = state(h);
    if (!s) return DefWindowProc(h, msg, wParam, lParam);
    Window *w = find_window(h);
    switch (msg) {
    case WM_SETFONT:
        s->font = static_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return s->font;
    case WM_PAINT:
        paint_edit(h, *s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(h, nullptr, FALSE);
        control_focused(h);
        notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        s->dragging = false;
        InvalidateRect(h, nullptr, FALSE);
        notify(h, EN_KILLFOCUS);
        return 0;
    case WM_SETTEXT:
        // Text set from outside: the caret goes to its start, and the parent hears of the change.
        s->caret = s->anchor = 0;
        s->scroll = 0;
        InvalidateRect(h, nullptr, FALSE);
        notify(h, EN_CHANGE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
        key_down(h, *s, wParam);
        return 0;
    case WM_CHAR:
        char_typed(h, *s, static_cast<unsigned char>(wParam));
        return 0;
    case WM_CHAR_OUTSIDE_1252:
        // Unless the field takes any character, nothing is shown and nothing taken: the text
        // holds only code page 1252.
        wide_typed(h, *s, static_cast<char32_t>(static_cast<uint32_t>(lParam)));
        return 0;
    case EM_SETANYCHAR: {
        if (!(w->style & ES_PASSWORD)) return 0;
        bool any = wParam != 0;
        if (any != s->any_char) {
            // What the field holds already is taken over into the new form; UTF-8 going back
            // to the code page would lose characters, so that way the field starts empty.
            std::string text;
            for (char c : w->text)
                if (any) text += utf8_of(gdi::cp1252_to_unicode(static_cast<uint8_t>(c)));
            wipe_text(w->text);
            w->text = std::move(text);
            s->any_char = any;
            s->caret = s->anchor = 0;
            changed_view(h, *s);
        }
        return 1;
    }
    case EM_LIMITTEXT:
        s->limit = wParam ? wParam : kDefaultLimit;
        return 0;
    case EM_GETSEL:
        return MAKELONG(std::min(s->caret, s->anchor), std::max(s->caret, s->anchor));
    case EM_SETSEL: {
        std::size_t len = length_of(*s, w->text);
        s->anchor = std::min<std::size_t>(LOWORD(lParam), len);
        s->caret = std::min<std::size_t>(HIWORD(lParam), len);
        changed_view(h, *s);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (GetFocus() != h) SetFocus(h);
        if (!(s = state(h))) return 0;
        move_caret(h, *s, caret_at(h, *s, static_cast<int16_t>(LOWORD(lParam))), false);
        s->dragging = true;
        SetCapture(h);
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging)
            move_caret(h, *s, caret_at(h, *s, static_cast<int16_t>(LOWORD(lParam))), true);
        return 0;
    case WM_LBUTTONUP:
        if (s->dragging) {
            s->dragging = false;
            if (GetCapture() == h) ReleaseCapture();
        }
        return 0;
    default:
        return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace plat::controls
