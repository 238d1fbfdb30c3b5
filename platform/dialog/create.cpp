// Making a dialog from its template: the dialog font and its units, the window, its controls in
// template order, the default button, and WM_INITDIALOG with its focus rule.
#include <algorithm>

#include "platform/backends/backend.h"
#include "platform/controls/controls.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi.h"
#include "platform/profile/profile.h"

namespace plat::dialog {

namespace {

int16_t du_x(int v, const DialogState &s) {
    return static_cast<int16_t>(
        MulDiv(static_cast<int16_t>(v), static_cast<int16_t>(s.char_width), 4));
}
int16_t du_y(int v, const DialogState &s) {
    return static_cast<int16_t>(
        MulDiv(static_cast<int16_t>(v), static_cast<int16_t>(s.char_height), 8));
}

}  // namespace

DialogState *state_of(HWND hwnd) { return extra_of<DialogState>(hwnd); }

HWND create_dialog(const resource::DialogTemplate &t, HINSTANCE inst, HWND owner, DLGPROC proc,
                   LPARAM init, ModalRun *run) {
    ensure_setup();
    if (take_fault(Fault::CreateDialog)) return 0;
    owner = top_level_of(owner);

    DWORD style = t.style & ~(WS_VISIBLE | WS_CHILD);
    HWND dlg = CreateWindowEx(t.modal_box ? kExStyleModalBox : 0, kDialogClass, t.caption.c_str(),
                              style, 0, 0, 1, 1, owner, 0, inst, 0);
    if (!dlg) return 0;
    if (run) run->dlg = dlg;
    Window *w = find_window(dlg);
    auto owned = std::make_unique<DialogState>();
    DialogState &s = *owned;
    w->extra = std::move(owned);

    if (t.in_pixels) {
        s.char_width = 4;
        s.char_height = 8;
        s.font = make_dialog_font(8, "MS Sans Serif", s.char_width, s.char_height);
    } else {
        s.font = make_dialog_font(t.font_points > 0 ? t.font_points : 8, t.font_face, s.char_width,
                                  s.char_height);
    }
    auto px_x = [&](int v) { return t.in_pixels ? static_cast<int16_t>(v) : du_x(v, s); };
    auto px_y = [&](int v) { return t.in_pixels ? static_cast<int16_t>(v) : du_y(v, s); };

    // The template gives the client area, from the owner's client origin (or its monitor's
    // corner without one); the frame lies around it, and it is kept on that monitor.
    int cw = px_x(t.cx), ch = px_y(t.cy);
    Rect mon = placement_monitor(owner);
    POINT origin{static_cast<int16_t>(mon.x), static_cast<int16_t>(mon.y)};
    if (owner) origin = client_origin_on_screen(owner);
    int cx = origin.x + px_x(t.x), cy = origin.y + px_y(t.y);
    int ww = cw + w->insets.left + w->insets.right, wh = ch + w->insets.top + w->insets.bottom;
    int left = cx - w->insets.left, top = cy - w->insets.top;
    left = std::max(mon.x, std::min(left, mon.x + mon.w - ww));
    top = std::max(mon.y, std::min(top, mon.y + mon.h - wh));
    MoveWindow(dlg, static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(ww),
               static_cast<int16_t>(wh), FALSE);

    for (const resource::ControlTemplate &c : t.controls) {
        HWND h = CreateWindowEx(0, c.class_name.c_str(), c.text.c_str(), c.style | WS_CHILD,
                                px_x(c.x), px_y(c.y), px_x(c.cx), px_y(c.cy), dlg, c.id, inst, 0);
        if (!h) {
            DestroyWindow(dlg);
            return 0;
        }
        SendMessage(h, WM_SETFONT, s.font, 0);  // the dialog's font, drawn with when shown
        if (!s.def_id && controls::kind_of(h) == controls::Kind::DefPushButton) s.def_id = c.id;
    }

    s.proc = proc;
    HWND first = next_tab_stop(dlg, 0, false);
    LRESULT set_focus = SendMessage(dlg, WM_INITDIALOG, first, init);
    if (!IsWindow(dlg)) return 0;
    if (set_focus) {
        first = next_tab_stop(dlg, 0, false);
        if (first) focus_control(dlg, first);
    }
    return dlg;
}

}  // namespace plat::dialog
