// The frame and caption of a dialog when the program draws them itself (no window manager, or a
// dialog above the running saver): a grey 3-D frame, a dark blue caption with its title in white
// centred on it, and the system-menu box at its left, whose click means Close.
#include <algorithm>

#include "platform/controls/paint.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi_internal.h"

namespace plat::dialog {

namespace {

using controls::paint::kActiveCaption;
using controls::paint::kBlack;
using controls::paint::kFace;
using controls::paint::kInactiveCaption;
using controls::paint::kShadow;
constexpr COLORREF kWhite = controls::paint::kHighlight;

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; a
// plain test for non-zero would take a window with only a thin border for a captioned one.
bool has_caption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The order of the tests matters: a captioned style also holds the WS_DLGFRAME and WS_BORDER bits,
// so testing either of those first would lose the room for the caption at the top.
RECT insets_for(const Window &w) {
    FrameMetrics m = frame_metrics();
    if (has_caption(w.style)) {
        int16_t b = static_cast<int16_t>(m.border);
        return RECT{b, static_cast<int16_t>(m.border + m.caption), b, b};
    }
    if ((w.style & WS_DLGFRAME) || (w.style & DS_MODALFRAME)) {
        int16_t b = static_cast<int16_t>(m.border);
        return RECT{b, b, b, b};
    }
    if (w.style & WS_BORDER) {
        int16_t u = static_cast<int16_t>(controls::paint::line());
        return RECT{u, u, u, u};
    }
    return RECT{0, 0, 0, 0};
}

using controls::paint::fill;
using controls::paint::ring;

// A window with dialog state goes by its own nc_active flag; one without it, such as the help
// window, is compared with the active window.
bool is_active(const Window &w) {
    if (DialogState *s = state_of(w.hwnd)) return s->nc_active;
    return GetActiveWindow() == w.hwnd;
}

// Works in window coordinates, with 0, 0 at the frame's outer corner, and leaves the client area
// alone.
void paint_frame(Window &w) {
    if (!w.native || !has_backend()) return;
    cairo_surface_t *surface = backend().surface(w.native);
    if (!surface) return;
    int W = w.rect.right - w.rect.left, H = w.rect.bottom - w.rect.top;
    RECT in = w.insets;
    if (W <= 0 || H <= 0 || (in.left == 0 && in.top == 0)) return;
    HDC dc = gdi::create_surface_dc(surface, backend().dpi_y());

    int u = controls::paint::line();
    // The kind of frame is read back from the insets: a left inset of one line is the plain border
    // that insets_for gives for WS_BORDER.
    if (in.left == u) {
        ring(dc, 0, 0, W, H, kBlack, kBlack);
    } else {
        // Outer ring light and black, inner ring white and shadow, then the face up to the client.
        ring(dc, 0, 0, W, H, kFace, kBlack);
        ring(dc, u, u, W - u, H - u, kWhite, kShadow);
        // Four strips, top, left, right and bottom, start at 2 * u because the two rings already
        // take u each.
        fill(dc, 2 * u, 2 * u, W - 2 * u, in.top, kFace);
        fill(dc, 2 * u, in.top, in.left, H - 2 * u, kFace);
        fill(dc, W - in.right, in.top, W - 2 * u, H - 2 * u, kFace);
        fill(dc, in.left, H - in.bottom, W - in.right, H - 2 * u, kFace);
    }

    if (has_caption(w.style)) {
        FrameMetrics m = frame_metrics();
        int top = m.border, bottom = m.border + m.caption - 1, left = m.border,
            right = W - m.border;
        bool active = is_active(w);
        fill(dc, left, top, right, bottom, active ? kActiveCaption : kInactiveCaption);
        fill(dc, left, bottom, right, bottom + u, kFace);
        int text_left = left;
        if (w.style & WS_SYSMENU) {
            // The system-menu box: a face-coloured square with the bar of the menu on it.
            int box = bottom - top;
            fill(dc, left, top, left + box, bottom, kFace);
            fill(dc, left + box, top, left + box + u, bottom, kBlack);
            // With u = 1 and a box of 19, the bar is max(6, 11) = 11 wide, starts 4 pixels from
            // the left and 8 from the top.
            int bar_w = std::max(6 * u, box - 8 * u), bar_x = left + (box - bar_w) / 2,
                bar_y = top + box / 2 - u;
            // The shadow goes first, shifted by u right and down, so that the bar covers all but
            // its lower and right edges.
            fill(dc, bar_x + u, bar_y + u, bar_x + bar_w + u, bar_y + 4 * u, kShadow);
            fill(dc, bar_x, bar_y, bar_x + bar_w, bar_y + 3 * u, kWhite);
            ring(dc, bar_x, bar_y, bar_x + bar_w, bar_y + 3 * u, kWhite, kBlack);
            text_left = left + box + u;
        }
        int avail = right - text_left - 4 * u;
        if (!w.text.empty() && avail > 0) {
            int cw = 0, chh = 0;
            DialogState *s = state_of(w.hwnd);
            // The dialog's font is only borrowed; one made here belongs to this call and is
            // deleted below, after the old font is selected back.
            HFONT font = s && s->font ? s->font : make_dialog_font(8, "MS Sans Serif", cw, chh);
            HGDIOBJ old = SelectObject(dc, font);
            DWORD ext = GetTextExtent(dc, w.text.c_str(), static_cast<int16_t>(w.text.size()));
            int tw = LOWORD(ext), th = HIWORD(ext);
            // The title is centred in what the box leaves free. With avail 100, a width of 60
            // starts 20 further in; a width of 140 starts at 0 instead of -20, so the clip cuts
            // only its end.
            int x = text_left + 2 * u + std::max(0, (avail - tw) / 2);
            int y = top + (bottom - top - th) / 2;
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, active ? kWhite : kFace);
            RECT clip{static_cast<int16_t>(text_left + 2 * u), static_cast<int16_t>(top),
                      static_cast<int16_t>(right - 2 * u), static_cast<int16_t>(bottom)};
            ExtTextOut(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), ETO_CLIPPED, &clip,
                       w.text.c_str(), static_cast<UINT>(w.text.size()), nullptr);
            SelectObject(dc, old);
            if (!(s && s->font)) DeleteObject(font);
        }
    }
    gdi::delete_surface_dc(dc);
    backend().present(w.native, Rect{0, 0, W, H});
}

}  // namespace

// Insets, painting and the hit test all take their sizes from here, so they agree at any
// resolution.
FrameMetrics frame_metrics() {
    // The frame and the caption grow with the dialog font's resolution.
    FrameMetrics m;
    m.border = controls::paint::px(m.border);
    m.caption = controls::paint::px(m.caption);
    return m;
}

void install_nonclient() {
    NonClientHooks hooks;
    hooks.insets = insets_for;
    hooks.paint = paint_frame;
    set_nonclient_hooks(hooks);
}

// Takes client coordinates, in which the caption lies above 0. With a border of 4 and a caption of
// 20, the insets are 4 and 24, so a click at 3, -15 becomes 7, 9 and falls inside the box's range
// of 4 to 23.
bool on_system_box(HWND dlg, int cx, int cy) {
    Window *w = find_window(dlg);
    if (!w || w->frame_by_display || !has_caption(w->style) || !(w->style & WS_SYSMENU))
        return false;
    FrameMetrics m = frame_metrics();
    int x = cx + w->insets.left, y = cy + w->insets.top;
    return x >= m.border && x < m.border + m.caption && y >= m.border && y < m.border + m.caption;
}

}  // namespace plat::dialog
