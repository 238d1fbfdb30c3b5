// The help-key hook: F1 in one of the program's dialogs becomes the registered help message,
// posted to the dialog window (the first window outward from the key's that is not a child).
#include "host/skeleton.h"

LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t nCode, WPARAM wParam, LPMSG lpMsg) {
    HWND hWnd, hTarget;

    if (nCode < 0) return DefHookProc(nCode, wParam, lpMsg, &fnNextMsgFilterHookFunc);

    // Other modal loops (menus, scroll bars, moving and sizing) are neither served nor passed on.
    if (nCode != MSGF_DIALOGBOX) return 0;

    // A key without a window has no dialog to ask for help: it goes on as it came.
    if (lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_F1 && lpMsg->hwnd) {
        hWnd = lpMsg->hwnd;
        for (;;) {
            hTarget = hWnd;
            if (!(GetWindowLong(hTarget, GWL_STYLE) & WS_CHILD)) break;
            hWnd = GetWindowWord(hTarget, GWW_HWNDPARENT);
            if (!hWnd) break;
        }
        PostMessage(hTarget, MyHelpMessage, 0, 0);
        return 1;
    }

    return DefHookProc(nCode, wParam, lpMsg, &fnNextMsgFilterHookFunc);
}
