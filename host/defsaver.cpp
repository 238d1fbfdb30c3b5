// Placeholder until the default saver behaviour lands: everything goes to DefWindowProc.
#include "host/skeleton.h"

LRESULT DEFSCREENSAVERPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(hWnd, msg, wParam, lParam);
}
