// The dialog class: its window procedure calls the dialog's own procedure first and does the
// default dialog handling only when that returns 0 (focus keeping, default button, Close, paint).
#include "platform/controls/controls.h"
#include "platform/controls/paint.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi.h"

namespace plat::dialog {

namespace {

void paint_background(HWND dlg, HDC dc) {
    RECT r;
    GetClientRect(dlg, &r);
    controls::paint::fill(dc, r.left, r.top, r.right, r.bottom, controls::paint::kFace);
}

// The focus goes back where it was when the dialog lost the activation, else to the first tab stop.
void restore_focus(HWND dlg, DialogState &s) {
    HWND f = s.saved_focus;
    if (!f || !IsWindow(f) || !control_of(dlg, f) || !IsWindowEnabled(f) || !IsWindowVisible(f))
        f = next_tab_stop(dlg, 0, false);
    if (f) focus_control(dlg, f);
}

LRESULT default_handling(HWND dlg, DialogState &s, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return 1;  // a dialog without a procedure of its own: the first tab stop gets the focus
    case DM_GETDEFID:
        return s.def_id ? MAKELONG(s.def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        s.def_id = wParam;
        refresh_default_frame(dlg);
        return 1;
    case WM_NEXTDLGCTL: {
        HWND target = LOWORD(lParam) ? static_cast<HWND>(wParam)
                                     : next_tab_stop(dlg, control_of(dlg, GetFocus()), wParam != 0);
        if (target && control_of(dlg, target)) focus_control(dlg, target);
        return 0;
    }
    case WM_NCACTIVATE:
        s.nc_active = wParam != 0;
        paint_nonclient(dlg);
        return 1;
    case WM_ACTIVATE:
        if (wParam) {
            restore_focus(dlg, s);
        } else if (HWND f = GetFocus(); f && control_of(dlg, f)) {
            s.saved_focus = control_of(dlg, f);
        }
        return 0;
    case WM_SETFOCUS:
        if (next_tab_stop(dlg, 0, false)) restore_focus(dlg, s);
        return 0;
    case WM_CLOSE:
        // Close means Cancel in a dialog; the window itself goes only when its run ends.
        PostMessage(dlg, WM_COMMAND, IDCANCEL, MAKELONG(GetDlgItem(dlg, IDCANCEL), 0));
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) {
            if (!close_disabled(dlg)) SendMessage(dlg, WM_CLOSE, 0, 0);
            return 0;
        }
        return DefWindowProc(dlg, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        if (on_system_box(dlg, static_cast<int16_t>(LOWORD(lParam)),
                          static_cast<int16_t>(HIWORD(lParam))))
            PostMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SIZE:
        // A new size moves the frame's right and bottom edges: draw it again with the client.
        paint_nonclient(dlg);
        InvalidateRect(dlg, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        paint_background(dlg, static_cast<HDC>(wParam));
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dlg, &ps);
        paint_background(dlg, dc);
        EndPaint(dlg, &ps);
        return 0;
    }
    case WM_DESTROY:
        if (s.font) DeleteObject(s.font);
        s.font = 0;
        return 0;
    default:
        return DefWindowProc(dlg, msg, wParam, lParam);
    }
}

LRESULT dialog_wndproc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogState *s = state_of(dlg);
    if (!s) return DefWindowProc(dlg, msg, wParam, lParam);  // still being made
    // A modal loop waiting for input must notice that its dialog is gone (destroyed from outside,
    // say when the program is told to end), so wake it.
    if (msg == WM_DESTROY && !s->tearing_down) PostMessage(0, WM_NULL, 0, 0);
    if (s->proc) {
        BOOL handled = s->proc(dlg, msg, wParam, lParam);
        if (msg == WM_INITDIALOG) return handled;
        if (handled) {
            // The dialog's procedure dealt with it; the result is 0 but for WM_INITDIALOG, as on
            // the historic platform (so a handled WM_NCACTIVATE(0) keeps the activation).
            return 0;
        }
        s = state_of(dlg);
        if (!s) return 0;
    }
    return default_handling(dlg, *s, msg, wParam, lParam);
}

}  // namespace

void ensure_setup() {
    WNDCLASS wc{};
    wc.lpfnWndProc = dialog_wndproc;
    wc.lpszClassName = kDialogClass;
    register_system_class(wc);
    controls::register_classes();
    install_nonclient();
    set_focus_observer(note_focus);
}

}  // namespace plat::dialog
