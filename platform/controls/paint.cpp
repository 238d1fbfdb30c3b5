// The classic look of the controls, drawn through the drawing layer's brushes and text.
// Labels wrap at blanks as the historic static text did; '\n' always starts a new line.
#include "platform/controls/paint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/core/window_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/profile/profile.h"

namespace plat::controls::paint {

// Supplies the drawing pieces the controls share: filled boxes, bevels, focus dots, fonts, text
// measuring, wrapping and clipped lines of text. Sizes are given for 96 dpi and scaled through px
// and line. Nearly all solid shapes, the mnemonic underline among them, end in fill, which draws
// nothing for an empty or reversed box, so callers may pass clamped edges unchecked.
void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    if (r <= l || b <= t) return;
    RECT rc{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
            static_cast<int16_t>(b)};
    HBRUSH br = CreateSolidBrush(c);
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

// Without a backend 96 is assumed, and a reported value below 24 is raised to 24.
static int dpi() { return has_backend() ? std::max(24, backend().dpi_y()) : 96; }

int px(int size_at_96) {
    return MulDiv(static_cast<int16_t>(size_at_96), static_cast<int16_t>(dpi()), 96);
}

// Whole multiples only: 144 dpi still gives 1, 192 gives 2.
int line() { return std::max(1, dpi() / 96); }

// The bottom and right sides are drawn last, so they own the two corners they share with the left
// and top.
void ring(HDC dc, int l, int t, int r, int b, COLORREF top_left, COLORREF bottom_right) {
    int w = line();
    fill(dc, l, t, r, t + w, top_left);
    fill(dc, l, t, l + w, b, top_left);
    fill(dc, l, b - w, r, b, bottom_right);
    fill(dc, r - w, t, r, b, bottom_right);
}

void focus_rect(HDC dc, int l, int t, int r, int b) {
    if (r - l < 2 || b - t < 2) return;
    for (int x = l; x < r; x += 2) {
        SetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(t), kBlack);
        SetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(b - 1), kBlack);
    }
    for (int y = t; y < b; y += 2) {
        SetPixel(dc, static_cast<int16_t>(l), static_cast<int16_t>(y), kBlack);
        SetPixel(dc, static_cast<int16_t>(r - 1), static_cast<int16_t>(y), kBlack);
    }
}

void draw_icon(HDC dc, int x, int y, HICON icon) {
    if (icon) gdi::draw_icon_scaled(dc, x, y, icon, dpi());
}

namespace {
// The faces of the historic dialog fonts, and what stands in for them here.
std::string face_for(const std::string &face) {
    static const char *const kSans[] = {"helv", "ms sans serif", "ms shell dlg", "system", ""};
    std::string lower;
    for (char c : face) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *s : kSans)
        if (lower == s) return "Liberation Sans";
    return face;
}
}  // namespace

// The caller owns the returned font and must delete it.
HFONT dialog_font(int16_t points, const std::string &face, int &char_width, int &char_height) {
    LOGFONT lf{};
    // A negative height asks for the character height without internal leading: 8 points at 96 dpi
    // come to about 11 pixels.
    lf.lfHeight =
        static_cast<int16_t>(-MulDiv(points, static_cast<int16_t>(backend().dpi_y()), 72));
    lf.lfWeight = 700;  // the dialog font of the time was the bold face
    std::string f = face_for(face);
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", f.c_str());
    HFONT font = CreateFontIndirect(&lf);
    // The average width is that of the alphabet, as the historic dialog manager measured it.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HDC dc = GetDC(0);
    HGDIOBJ old = SelectObject(dc, font);
    DWORD ext = GetTextExtent(dc, kAlphabet, 52);
    SelectObject(dc, old);
    ReleaseDC(0, dc);
    // Halves the width per letter pair, rounding up: 338 pixels for 52 letters give 338 / 26 = 13,
    // then 14 / 2 = 7.
    char_width = std::max(1, (LOWORD(ext) / 26 + 1) / 2);
    char_height = std::max(1, static_cast<int>(HIWORD(ext)));
    return font;
}

ControlFont::ControlFont(HWND control) {
    // A font the control reports belongs to whoever set it; only the fallback made below is marked
    // as owned and deleted by the destructor.
    font_ = static_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0));
    if (!font_) {
        int w = 0, h = 0;
        font_ = dialog_font(8, "MS Sans Serif", w, h);
        owned_ = true;
    }
}

ControlFont::~ControlFont() {
    if (owned_) DeleteObject(font_);
}

MeasureDc::MeasureDc(HFONT font) {
    // A DC of its own lets text be measured outside WM_PAINT, at the same dpi as the screen.
    dc_ = gdi::create_surface_dc(nullptr, has_backend() ? backend().dpi_y() : 96);
    old_ = SelectObject(dc_, font);
}

MeasureDc::~MeasureDc() {
    // The font is taken out before the DC goes, so its owner can delete it afterwards.
    SelectObject(dc_, old_);
    gdi::delete_surface_dc(dc_);
}

int text_width(HDC dc, std::string_view s) {
    if (s.empty()) return 0;
    // The count is a 16-bit signed value, so longer text is measured by its first 32767
    // characters.
    return LOWORD(
        GetTextExtent(dc, s.data(), static_cast<int16_t>(std::min<std::size_t>(s.size(), 32767))));
}

int line_height(HDC dc) { return HIWORD(GetTextExtent(dc, "X", 1)); }

std::vector<Line> wrap(HDC dc, const Label &label, int width) {
    std::vector<Line> lines;
    const std::string &t = label.text;
    auto push = [&](std::size_t from, std::size_t to) {
        Line l;
        l.text = t.substr(from, to - from);
        // The mnemonic is an index into the whole label and is rebased to its line: 12 in a line
        // starting at 10 becomes 2.
        if (label.underline != std::string::npos && label.underline >= from && label.underline < to)
            l.underline = label.underline - from;
        lines.push_back(std::move(l));
    };
    std::size_t i = 0;
    for (;;) {
        std::size_t para_end = t.find('\n', i);
        if (para_end == std::string::npos) para_end = t.size();
        std::size_t start = i;
        // An empty paragraph still yields a line, so "a\n\nb" makes three.
        if (start == para_end) push(start, start);
        while (start < para_end) {
            // The longest run of whole words that fits; blanks at a break are dropped.
            std::size_t end = start, fit_chars = start;
            // end remembers the last word boundary that fitted, fit_chars the last character. With
            // room for eight equal characters, "one two three" stops with end at 7, giving "one
            // two", and the next line starts at "three".
            for (std::size_t k = start; k <= para_end; ++k) {
                bool boundary = k == para_end || t[k] == ' ';
                if (text_width(dc, std::string_view(t).substr(start, k - start)) <= width) {
                    fit_chars = k;
                    if (boundary && k > start) end = k;
                } else {
                    break;
                }
            }
            // Such a word is split where it stops fitting. Taking at least one character keeps the
            // loop moving even at width 0.
            if (end == start) end = std::max(fit_chars, start + 1);  // one word wider than the box
            std::size_t trimmed = end;
            while (trimmed > start && t[trimmed - 1] == ' ') --trimmed;
            push(start, trimmed);
            start = end;
            while (start < para_end && t[start] == ' ') ++start;
        }
        if (para_end == t.size()) break;
        i = para_end + 1;
    }
    return lines;
}

void draw_line(HDC dc, int x, int y, const Line &line, COLORREF colour, const RECT &clip) {
    // Transparent, so that the second pass of a disabled label does not blot out the highlight
    // copy under it.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    ExtTextOut(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), ETO_CLIPPED, &clip,
               line.text.data(), static_cast<UINT>(line.text.size()), nullptr);
    if (line.underline == std::string::npos || line.underline >= line.text.size()) return;
    int ux = x + text_width(dc, std::string_view(line.text).substr(0, line.underline));
    int uw = text_width(dc, std::string_view(line.text).substr(line.underline, 1));
    const gdi::Dc *d = gdi::find<gdi::Dc>(dc);
    // One pixel below the baseline when the DC's face is known, otherwise estimated from the line
    // height.
    int uy = y + (d ? gdi::selected_face(*d).ascent + 1 : line_height(dc) - 2);
    // The clip given to ExtTextOut does not apply to fill, so the underline is cut to it by hand.
    int l = std::max<int>(ux, clip.left), r = std::min<int>(ux + uw, clip.right);
    if (uy >= clip.top && uy < clip.bottom) fill(dc, l, uy, r, uy + 1, colour);
}

}  // namespace plat::controls::paint
