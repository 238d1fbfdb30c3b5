// BUTTON: push button (the default one with a heavier frame), auto check box and group box.
// A press and a release inside is a click, as is Space on a focused button; the parent hears
// BN_CLICKED in a WM_COMMAND, after an auto check box has toggled its mark.
#include <algorithm>

#include "platform/controls/control_procs.h"
#include "platform/controls/paint.h"

namespace plat::controls {

namespace {

// Draws and runs the button controls from one small state block per window, made at WM_CREATE and
// owned by the window's extra. Mouse, key and focus messages change its flags in button_proc,
// changes of look go through set_pressed or InvalidateRect, and the painters read the flags at the
// next WM_PAINT. A mouse release inside and the release of Space both end in click_button, which
// alone toggles the mark and tells the parent. The kind is worked out from the style afresh for
// each message and paint, so BM_SETSTYLE can turn one kind into another.
struct ButtonState : ExtraOf<ButtonState> {
    UINT check = 0;
    bool pressed = false;     // drawn pushed in
    bool mouse_down = false;  // the left button went down on it and is still held
    bool space_down = false;
    bool focused = false;
    HFONT font = 0;  // from WM_SETFONT
};

// Null until WM_CREATE has stored the state, which is why button_proc and click_button test the
// result.
ButtonState *state(HWND h) { return extra_of<ButtonState>(h); }

// The coordinates are signed 16-bit values: while the mouse is captured, a point left of the
// button arrives as 0xFFFF and must read as -1. The right and bottom edges count as outside.
bool inside(HWND h, LPARAM lParam) {
    RECT r;
    GetClientRect(h, &r);
    int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
    return x >= 0 && y >= 0 && x < r.right && y < r.bottom;
}

// Repaints only on a real change, so a drag inside the button or a repeating Space key causes no
// redraw.
void set_pressed(HWND h, ButtonState &s, bool pressed) {
    if (s.pressed == pressed) return;
    s.pressed = pressed;
    InvalidateRect(h, nullptr, FALSE);
}

void paint_push(HDC dc, const Window &w, const ButtonState &s, const RECT &r, bool is_default) {
    int W = r.right, H = r.bottom;
    paint::fill(dc, 0, 0, W, H, paint::kFace);
    // A black frame with its corners cut, doubled for the default button.
    int u = paint::line();
    // At 96 dpi u is 1, so a default button gets two nested one-pixel frames. Each run starts and
    // stops one pixel short of its corner, which leaves the corner in the face colour.
    int k = (is_default ? 2 : 1) * u;
    for (int i = 0; i < k; ++i) {
        paint::fill(dc, 1 + i, i, W - 1 - i, i + 1, paint::kBlack);
        paint::fill(dc, 1 + i, H - 1 - i, W - 1 - i, H - i, paint::kBlack);
        paint::fill(dc, i, 1 + i, i + 1, H - 1 - i, paint::kBlack);
        paint::fill(dc, W - 1 - i, 1 + i, W - i, H - 1 - i, paint::kBlack);
    }
    int l = k, t = k, rr = W - k, b = H - k;
    // Pushed in, the button loses its raised two-line bevel and keeps only a shadow along the top
    // and left.
    if (s.pressed) {
        paint::fill(dc, l, t, rr, t + u, paint::kShadow);
        paint::fill(dc, l, t, l + u, b, paint::kShadow);
    } else {
        paint::ring(dc, l, t, rr, b, paint::kHighlight, paint::kShadow);
        paint::ring(dc, l + u, t + u, rr - u, b - u, paint::kHighlight, paint::kShadow);
    }
    Label label = parse_label(w.text);
    paint::Line line{label.text, label.underline};
    int tw = paint::text_width(dc, line.text), th = paint::line_height(dc);
    int shift = s.pressed ? u : 0;
    // With W 75 and a 40-pixel label x is 17, or 18 while pressed, so the text moves with the
    // face. A label wider than the button makes x negative, and the clip then trims both ends.
    int x = (W - tw) / 2 + shift, y = (H - th) / 2 + shift;
    RECT clip{static_cast<int16_t>(l + 2 * u), static_cast<int16_t>(t + 2 * u),
              static_cast<int16_t>(rr - 2 * u), static_cast<int16_t>(b - 2 * u)};
    bool enabled = !(w.style & WS_DISABLED);
    // The highlight copy lies one line down and right and must come first, so that the
    // shadow-coloured text covers it and looks engraved.
    if (!enabled) paint::draw_line(dc, x + u, y + u, line, paint::kHighlight, clip);
    paint::draw_line(dc, x, y, line, enabled ? paint::kBlack : paint::kShadow, clip);
    if (s.focused && enabled)
        paint::focus_rect(dc, std::max<int>(x - paint::px(2), clip.left),
                          std::max<int>(y - paint::px(1), clip.top),
                          std::min<int>(x + tw + paint::px(2), clip.right),
                          std::min<int>(y + th + paint::px(1), clip.bottom));
}

void paint_check(HDC dc, const Window &w, const ButtonState &s, const RECT &r) {
    int W = r.right, H = r.bottom;
    paint::fill(dc, 0, 0, W, H, paint::kFace);
    // 13 pixels square at 96 dpi, with a two-line sunken frame and a cross two lines thick.
    int u = paint::line();
    const int box = paint::px(13);
    // Centred on the height, but never above the top edge when the control is shorter than the
    // box.
    int by = std::max(0, (H - box) / 2);
    bool enabled = !(w.style & WS_DISABLED);
    paint::ring(dc, 0, by, box, by + box, paint::kShadow, paint::kHighlight);
    paint::ring(dc, u, by + u, box - u, by + box - u, paint::kBlack, paint::kFace);
    // While pressed the inside turns to the face colour; the mark itself changes only on release.
    paint::fill(dc, 2 * u, by + 2 * u, box - 2 * u, by + box - 2 * u,
                (enabled && !s.pressed) ? paint::kWindow : paint::kFace);
    if (s.check) {
        COLORREF ink = enabled ? paint::kBlack : paint::kShadow;
        // Each step draws one row of both strokes, a pixel further in. At 96 dpi the box is 13 and
        // i runs 0 to 6: row 0 fills columns 3-4 and 8-9, row 3 fills 6-7 and 5-6 where they
        // cross, row 6 fills 9-10 and 2-3.
        for (int i = 0; i < box - 6 * u; ++i) {
            paint::fill(dc, 3 * u + i, by + 3 * u + i, 5 * u + i, by + 4 * u + i, ink);
            paint::fill(dc, box - 5 * u - i, by + 3 * u + i, box - 3 * u - i, by + 4 * u + i, ink);
        }
    }
    Label label = parse_label(w.text);
    paint::Line line{label.text, label.underline};
    int tx = box + paint::px(4), th = paint::line_height(dc), ty = std::max(0, (H - th) / 2);
    int tw = paint::text_width(dc, line.text);
    RECT clip{static_cast<int16_t>(tx - u), 0, static_cast<int16_t>(W), static_cast<int16_t>(H)};
    if (!enabled) paint::draw_line(dc, tx + u, ty + u, line, paint::kHighlight, clip);
    paint::draw_line(dc, tx, ty, line, enabled ? paint::kBlack : paint::kShadow, clip);
    if (s.focused && enabled)
        paint::focus_rect(dc, tx - paint::px(2), std::max(0, ty - paint::px(1)),
                          std::min(W, tx + tw + paint::px(2)), std::min(H, ty + th + paint::px(1)));
}

void paint_group(HDC dc, const Window &w, const RECT &r) {
    int W = r.right, H = r.bottom;
    int th = paint::line_height(dc);
    // Half a text line down, so the top of the frame runs through the middle of the title.
    int top = th / 2;
    // The frame is etched: a shadow line with a highlight line beside it. Only the frame and the
    // title are drawn, so that the controls inside keep their own pixels.
    int u = paint::line();
    paint::ring(dc, 0, top, W - u, H - u, paint::kShadow, paint::kShadow);
    paint::ring(dc, u, top + u, W, H, paint::kHighlight, paint::kHighlight);
    Label label = parse_label(w.text);
    paint::Line line{label.text, label.underline};
    int tw = paint::text_width(dc, line.text);
    // The fill cuts a gap in the frame behind the title, so it has to follow the rings; with no
    // title the frame stays whole.
    if (tw > 0) {
        int x = paint::px(8);
        paint::fill(dc, x - paint::px(2), 0, std::min(W - 2 * u, x + tw + paint::px(2)), th,
                    paint::kFace);
        bool enabled = !(w.style & WS_DISABLED);
        paint::draw_line(dc, x, 0, line, enabled ? paint::kBlack : paint::kShadow, r);
    }
}

void paint_button(HWND h, const ButtonState &s) {
    Window *w = find_window(h);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    paint::ControlFont font(h);
    // The old font goes back before EndPaint, and so before ControlFont's destructor may delete
    // the font selected here.
    HGDIOBJ old = SelectObject(dc, font.get());
    switch (kind_of(h)) {
    case Kind::PushButton:
        paint_push(dc, *w, s, r, false);
        break;
    case Kind::DefPushButton:
        paint_push(dc, *w, s, r, true);
        break;
    case Kind::CheckBox:
    case Kind::AutoCheckBox:
        paint_check(dc, *w, s, r);
        break;
    case Kind::GroupBox:
        paint_group(dc, *w, r);
        break;
    default:
        paint::fill(dc, 0, 0, r.right, r.bottom, paint::kFace);
        break;
    }
    SelectObject(dc, old);
    EndPaint(h, &ps);
}

}  // namespace

void click_button(HWND h) {
    Window *w = find_window(h);
    ButtonState *s = state(h);
    if (!w || !s || (w->style & WS_DISABLED)) return;
    if (kind_of(h) == Kind::GroupBox) return;
    if (kind_of(h) == Kind::AutoCheckBox) {
        // Toggled before the parent is told, so a handler that sends BM_GETCHECK reads the new
        // mark. A plain CheckBox is left alone here and changes only through BM_SETCHECK.
        s->check = s->check ? 0 : 1;
        InvalidateRect(h, nullptr, FALSE);
    }
    // Must stay the last step: the parent's handler may destroy the button, so neither w nor s is
    // used after it.
    if (w->parent) SendMessage(w->parent, WM_COMMAND, w->id, MAKELONG(h, BN_CLICKED));
}

LRESULT button_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        if (Window *w = find_window(h)) {
            w->extra = std::make_unique<ButtonState>();
            w->pointer_through = kind_of(h) == Kind::GroupBox;  // clicks reach what it frames
        }
        return 0;
    }
    ButtonState *s = state(h);
    if (!s) return DefWindowProc(h, msg, wParam, lParam);
    Kind kind = kind_of(h);
    switch (msg) {
    case WM_SETFONT:
        // Only the handle is kept; the font is not deleted here. ControlFont fetches it through
        // WM_GETFONT and makes its own when it is 0.
        s->font = static_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return s->font;
    case WM_PAINT:
        paint_button(h, *s);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as done: the push and check painters fill the whole client area,
        // and a group box must not wipe what it frames.
        return 1;
    case WM_GETDLGCODE:
        switch (kind) {
        case Kind::PushButton:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case Kind::DefPushButton:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case Kind::GroupBox:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(h, nullptr, FALSE);
        control_focused(h);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        // Forgetting Space here keeps a key-up that arrives later from clicking. A mouse press
        // keeps its pushed look, since capture still brings its release.
        s->space_down = false;
        if (!s->mouse_down) set_pressed(h, *s, false);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
    case WM_SETTEXT:
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and has to count as a press too.
    case WM_LBUTTONDBLCLK:
        if (kind == Kind::GroupBox) return 0;
        if (GetFocus() != h) SetFocus(h);
        // SetFocus runs other handlers, which may destroy this button, so the state is looked up
        // again before use.
        if (!(s = state(h))) return 0;
        s->mouse_down = true;
        // With capture, moves and the release still arrive when the pointer has left the button.
        SetCapture(h);
        set_pressed(h, *s, true);
        return 0;
    case WM_MOUSEMOVE:
        if (s->mouse_down) set_pressed(h, *s, inside(h, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (!s->mouse_down) return 0;
        // The press is fully undone before the click is reported, because the parent's handler may
        // run for long or destroy the button.
        s->mouse_down = false;
        if (GetCapture() == h) ReleaseCapture();
        set_pressed(h, *s, false);
        if (inside(h, lParam)) click_button(h);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && kind != Kind::GroupBox) {
            s->space_down = true;
            set_pressed(h, *s, true);
        }
        return 0;
    case WM_KEYUP:
        // A key-up counts only if Space also went down here, not when focus arrived with the key
        // already held.
        if (wParam == VK_SPACE && s->space_down) {
            s->space_down = false;
            set_pressed(h, *s, false);
            click_button(h);
        }
        return 0;
    case BM_GETCHECK:
        return (kind == Kind::CheckBox || kind == Kind::AutoCheckBox) ? s->check : 0;
    case BM_SETCHECK:
        if (kind == Kind::CheckBox || kind == Kind::AutoCheckBox) {
            s->check = wParam ? 1 : 0;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    case BM_GETSTATE:
        // Bit 0 is the mark, 4 pressed and 8 focused: a checked button with the focus returns 9.
        return static_cast<LRESULT>(s->check | (s->pressed ? 4 : 0) | (s->focused ? 8 : 0));
    case BM_SETSTATE:
        set_pressed(h, *s, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        if (Window *w = find_window(h)) {
            // Swaps the four type bits and keeps all other style bits. pointer_through is a stored
            // copy of a fact about the kind, so it has to be refreshed with them.
            w->style = (w->style & ~0xFu) | (wParam & 0xF);
            w->pointer_through = kind_of(h) == Kind::GroupBox;
            if (LOWORD(lParam)) InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    default:
        return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace plat::controls
