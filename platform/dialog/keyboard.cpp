// The keyboard interface of dialogs: Tab and Shift+Tab over the tab stops in template order,
// Enter for the default button, Escape for Cancel, and the & mnemonics of labels and buttons.
#include "platform/controls/controls.h"
#include "platform/dialog/dialog_internal.h"

namespace plat::dialog {

namespace {

using controls::Kind;

UINT dlg_code(HWND h) {
    return h ? static_cast<UINT>(SendMessage(h, controls::WM_GETDLGCODE, 0, 0)) : 0;
}

// A control that can take the focus: shown (its own style: the dialog may be hidden still) and enabled.
bool usable(HWND h) {
    Window *w = find_window(h);
    return w && !w->destroying && w->visible && !(w->style & WS_DISABLED);
}

bool is_tab_stop(HWND h) { return usable(h) && (GetWindowLong(h, GWL_STYLE) & WS_TABSTOP); }

const std::vector<HWND> &children(HWND dlg) {
    static const std::vector<HWND> none;
    Window *w = find_window(dlg);
    return w ? w->children : none;
}

void command(HWND dlg, WORD id, HWND control) {
    SendMessage(dlg, WM_COMMAND, id, MAKELONG(control, controls::BN_CLICKED));
}

// Enter: the focused push button, else the default button (IDOK when there is none); a greyed
// button is not pressed.
void press_default(HWND dlg, HWND focus) {
    HWND ctl = control_of(dlg, focus);
    WORD id;
    if (ctl && (dlg_code(ctl) & (controls::DLGC_DEFPUSHBUTTON | controls::DLGC_UNDEFPUSHBUTTON))) {
        id = GetWindowWord(ctl, GWW_ID);
    } else {
        LRESULT d = SendMessage(dlg, DM_GETDEFID, 0, 0);
        id = HIWORD(d) == DC_HASDEFID ? LOWORD(d) : static_cast<WORD>(IDOK);
        ctl = GetDlgItem(dlg, static_cast<int16_t>(id));
    }
    if (ctl && !IsWindowEnabled(ctl)) return;
    command(dlg, id, ctl);
}

void press_cancel(HWND dlg) {
    HWND ctl = GetDlgItem(dlg, IDCANCEL);
    if (ctl && !IsWindowEnabled(ctl)) return;
    command(dlg, IDCANCEL, ctl);
}

// A mnemonic: the control whose label marks that letter, searched from the one after the focus
// around to it. A label hands the focus to the next tab stop; a button is pressed.
bool mnemonic(HWND dlg, HWND focus, unsigned char ch) {
    unsigned char want = controls::upper_1252(ch);
    if (want <= ' ') return false;
    const std::vector<HWND> list = children(dlg);
    if (list.empty()) return false;
    std::size_t start = 0;
    if (HWND cur = control_of(dlg, focus))
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == cur) start = i + 1;
    for (std::size_t k = 0; k < list.size(); ++k) {
        HWND h = list[(start + k) % list.size()];
        if (!usable(h)) continue;
        Kind kind = controls::kind_of(h);
        if (kind == Kind::Edit || kind == Kind::Icon) continue;
        if (kind == Kind::Static && (GetWindowLong(h, GWL_STYLE) & controls::SS_NOPREFIX)) continue;
        Window *w = find_window(h);
        if (controls::mnemonic_of(w->text) != want) continue;
        switch (kind) {
        case Kind::Static:
        case Kind::GroupBox:
            if (HWND next = next_tab_stop(dlg, h, false)) focus_control(dlg, next);
            break;
        case Kind::CheckBox:
        case Kind::AutoCheckBox:
            focus_control(dlg, h);
            controls::click_button(h);
            break;
        case Kind::PushButton:
        case Kind::DefPushButton:
            controls::click_button(h);
            break;
        default:
            focus_control(dlg, h);
            break;
        }
        return true;
    }
    return false;
}

}  // namespace

HWND control_of(HWND dlg, HWND hwnd) {
    for (Window *w = find_window(hwnd); w && (w->style & WS_CHILD); w = find_window(w->parent))
        if (w->parent == dlg) return w->hwnd;
    return 0;
}

HWND next_tab_stop(HWND dlg, HWND from, bool backwards) {
    const std::vector<HWND> &list = children(dlg);
    std::size_t n = list.size();
    if (n == 0) return 0;
    std::size_t at = n;  // no current control: start before the first (or after the last)
    for (std::size_t i = 0; i < n; ++i)
        if (list[i] == from) at = i;
    for (std::size_t k = 1; k <= n; ++k) {
        std::size_t i;
        if (at == n)
            i = backwards ? n - k : k - 1;
        else
            i = backwards ? (at + n - k) % n : (at + k) % n;
        if (is_tab_stop(list[i])) return list[i];
    }
    return 0;
}

void focus_control(HWND dlg, HWND control) {
    if (!control_of(dlg, control) && control != dlg) return;
    SetFocus(control);
    if (GetFocus() == control && (dlg_code(control) & controls::DLGC_HASSETSEL))
        SendMessage(control, controls::EM_SETSEL, 0, MAKELONG(0, controls::kSelectAllEnd));
}

void refresh_default_frame(HWND dlg) {
    DialogState *s = state_of(dlg);
    if (!s) return;
    // The heavy frame sits on a focused push button of this dialog, else on the default button.
    HWND heavy = 0;
    HWND focus = control_of(dlg, GetFocus());
    Kind k = controls::kind_of(focus);
    if (k == Kind::PushButton || k == Kind::DefPushButton)
        heavy = focus;
    else if (s->def_id)
        heavy = GetDlgItem(dlg, static_cast<int16_t>(s->def_id));
    for (HWND h : std::vector<HWND>(children(dlg))) {
        Kind hk = controls::kind_of(h);
        if (hk != Kind::PushButton && hk != Kind::DefPushButton) continue;
        bool want = h == heavy;
        if (want != (hk == Kind::DefPushButton))
            SendMessage(h, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

void note_focus(HWND focus) {
    HWND dlg = 0;
    if (Window *w = find_window(focus); w && (w->style & WS_CHILD)) dlg = w->parent;
    DialogState *s = state_of(dlg);
    if (!s) return;
    s->saved_focus = focus;  // where the focus goes back to when the dialog is active again
    refresh_default_frame(dlg);
}

bool is_dialog_message(HWND dlg, MSG &m) {
    if (m.hwnd != dlg && !control_of(dlg, m.hwnd)) return false;
    switch (m.message) {
    case WM_KEYDOWN: {
        UINT code = dlg_code(m.hwnd);
        if (code & controls::DLGC_WANTALLKEYS) return false;
        switch (m.wParam) {
        case VK_TAB:
            if (code & controls::DLGC_WANTTAB) return false;
            if (HWND next = next_tab_stop(dlg, control_of(dlg, GetFocus()), shift_down()))
                focus_control(dlg, next);
            return true;
        case VK_RETURN:
            press_default(dlg, GetFocus());
            return true;
        case VK_ESCAPE:
            press_cancel(dlg);
            return true;
        default:
            return false;
        }
    }
    case WM_CHAR: {
        UINT code = dlg_code(m.hwnd);
        if (code & (controls::DLGC_WANTCHARS | controls::DLGC_WANTALLKEYS)) return false;
        return mnemonic(dlg, GetFocus(), static_cast<unsigned char>(m.wParam));
    }
    case WM_SYSCHAR:
        return mnemonic(dlg, GetFocus(), static_cast<unsigned char>(m.wParam));
    default:
        return false;
    }
}

}  // namespace plat::dialog
