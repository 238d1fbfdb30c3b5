// The modal run: DialogBox makes the dialog, disables its owner and runs a nested message loop
// that keeps dispatching every window's messages until EndDialog; then the owner gets back control.
#include <algorithm>
#include <vector>

#include "platform/dialog/dialog_internal.h"

namespace plat::dialog {

namespace {
std::vector<ModalRun *> &runs() { return layer_state().runs; }
}  // namespace

int16_t run_modal(const resource::DialogTemplate &t, HINSTANCE inst, HWND owner, DLGPROC proc,
                  LPARAM init) {
    HWND top_owner = top_level_of(owner);
    ModalRun run;
    runs().push_back(&run);
    HWND dlg = create_dialog(t, inst, top_owner, proc, init, &run);
    if (!dlg) {
        std::erase(runs(), &run);
        return -1;
    }

    bool disabled_owner = false;
    if (top_owner && IsWindowEnabled(top_owner)) {
        EnableWindow(top_owner, FALSE);
        disabled_owner = true;
    }
    if (!run.ended && state_of(dlg) && !IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);

    // Ended (also by EndDialog in WM_INITDIALOG), or the dialog destroyed under the run.
    while (!run.ended && state_of(dlg)) {
        MSG m{};
        if (!GetMessage(&m, 0, 0, 0)) {
            // The quit belongs to the loop outside: hand it on and give up this dialog.
            PostQuitMessage(static_cast<int16_t>(m.wParam));
            break;
        }
        if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
        if (!is_dialog_message(dlg, m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }

    std::erase(runs(), &run);
    if (disabled_owner && IsWindow(top_owner)) EnableWindow(top_owner, TRUE);
    if (DialogState *s = state_of(dlg)) s->tearing_down = true;
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (top_owner && IsWindow(top_owner) && GetActiveWindow() != top_owner)
        SetActiveWindow(top_owner);
    return run.ended ? run.result : 0;
}

}  // namespace plat::dialog

using namespace plat;
using namespace plat::dialog;

int16_t DialogBox(HINSTANCE hInstance, uint16_t templateId, HWND hWndOwner, DLGPROC lpDialogFunc) {
    auto t = resource::dialog_template(templateId);
    if (!t) return -1;
    return run_modal(*t, hInstance, hWndOwner, lpDialogFunc, 0);
}

void EndDialog(HWND hDlg, int16_t nResult) {
    if (!state_of(hDlg)) return;  // only a dialog's run ends
    for (ModalRun *r : runs())
        if (r->dlg == hDlg) {
            r->ended = true;
            r->result = nResult;
        }
}
