// The saver's message loop, the one that every run of the saver goes through: sweetsav, the
// drawing process, the module for xscreensaver and the snapshot tool, told apart by the hooks.
#include "host/skeleton.h"

BOOL fRestartOnResize;

int16_t RunMessageLoop(void) {
    MSG msg;
    DWORD dwTicks = 0;
    BOOL bResized = FALSE;

    if (pfnTickHook && !pfnTickHook(0)) return 0;
    for (;;) {
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            if (pfnTickHook && msg.message == WM_TIMER && msg.hwnd == hMainWindow &&
                !pfnTickHook(++dwTicks))
                return 0;
            // The window's destruction posts the quit that ends this round; the remaining
            // messages of the old window are dispatched on the way, as ever.
            if (fRestartOnResize && !bResized && msg.message == WM_SIZE &&
                msg.hwnd == hMainWindow) {
                bResized = TRUE;
                DestroyWindow(hMainWindow);
            }
        }
        if (!bResized) return (int16_t)msg.wParam;

        // A window of the new size, as if the saver started anew: WM_CREATE reads the settings
        // and the screen again, and the default behaviour forgets the old window.
        bResized = FALSE;
        hMainWindow = 0;
        ResetDefSaver();
        hMainWindow = CreateSaverWindow(hMainInstance);
        if (!hMainWindow) return pfnStartFailed();
    }
}
