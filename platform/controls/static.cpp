// STATIC: a label, left-aligned and wrapped in its box with its mnemonic underlined, or
// (SS_ICON) the icon that STM_SETICON gives it, the control taking the icon's size.
#include <algorithm>

#include "platform/controls/control_procs.h"
#include "platform/controls/paint.h"
#include "platform/resource/resource.h"

namespace plat::controls {

namespace {

struct StaticState : ExtraOf<StaticState> {
    HICON icon = 0;
    HFONT font = 0;  // from WM_SETFONT
};

StaticState *state(HWND h) { return extra_of<StaticState>(h); }

void paint_static(HWND h) {
    Window *w = find_window(h);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    if ((w->style & 0xF) == SS_ICON) {
        // Without an icon the control shows nothing, so it never hides a neighbour it overlaps.
        if (StaticState *s = state(h); s && s->icon) {
            paint::fill(dc, 0, 0, r.right, r.bottom, paint::kFace);
            paint::draw_icon(dc, 0, 0, s->icon);
        }
    } else {
        paint::fill(dc, 0, 0, r.right, r.bottom, paint::kFace);
        paint::ControlFont font(h);
        HGDIOBJ old = SelectObject(dc, font.get());
        Label label =
            (w->style & SS_NOPREFIX) ? Label{w->text, std::string::npos} : parse_label(w->text);
        bool enabled = !(w->style & WS_DISABLED);
        // A label that reaches past its dialog's edge wraps at that edge, so no word is cut off.
        int width = r.right;
        if (Window *p = find_window(w->parent)) {
            RECT pc;
            GetClientRect(p->hwnd, &pc);
            width = std::max(1, std::min<int>(width, pc.right - w->rect.left));
        }
        int lh = paint::line_height(dc), y = 0;
        for (const paint::Line &line : paint::wrap(dc, label, width)) {
            if (y >= r.bottom) break;
            // Greyed text is etched: a highlight below and right of the grey, as on buttons.
            if (!enabled) paint::draw_line(dc, 1, y + 1, line, paint::kHighlight, r);
            paint::draw_line(dc, 0, y, line, enabled ? paint::kBlack : paint::kGrayText, r);
            y += lh;
        }
        SelectObject(dc, old);
    }
    EndPaint(h, &ps);
}

LRESULT set_icon(HWND h, HICON icon) {
    StaticState *s = state(h);
    if (!s) return 0;
    HICON previous = s->icon;
    s->icon = icon;
    if (auto img = resource::icon_image_of(icon)) {
        Window *w = find_window(h);
        MoveWindow(h, w->rect.left, w->rect.top, static_cast<int16_t>(paint::px(img->width)),
                   static_cast<int16_t>(paint::px(img->height)), FALSE);
    }
    InvalidateRect(h, nullptr, TRUE);
    if (Window *w = find_window(h)) InvalidateRect(w->parent, nullptr, TRUE);
    return previous;
}

}  // namespace

LRESULT static_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        if (Window *w = find_window(h)) w->extra = std::make_unique<StaticState>();
        return 0;
    case WM_PAINT:
        paint_static(h);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SETFONT:
        if (StaticState *s = state(h)) s->font = static_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT: {
        StaticState *s = state(h);
        return s ? s->font : 0;
    }
    case STM_SETICON:
        if (Window *w = find_window(h); w && (w->style & 0xF) == SS_ICON)
            return set_icon(h, wParam);
        return 0;
    case STM_GETICON:
        if (StaticState *s = state(h)) return s->icon;
        return 0;
    case WM_SETTEXT:
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace plat::controls
