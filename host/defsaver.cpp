// The saver window's default behaviour: it hides the pointer, keeps the activation, and turns
// keys, clicks and real movement of the mouse into a close request that the password gate decides.
#include "host/skeleton.h"
#include "password/password.h"

// Movement of more than this many pixels (horizontal plus vertical) from the latched place.
#define MOUSE_THRESHOLD 3

static BOOL fMouseLatched;  // the pointer's place has been latched in ptMouseLatch
static POINT ptMouseLatch;  // screen coordinates, latched by the first mouse check
static BOOL fClosing;       // a close request is being decided, or the close has been posted

static int16_t Distance(int16_t a, int16_t b) {
    int16_t d = (int16_t)(a - b);
    return d < 0 ? (int16_t)-d : d;
}

// A close request for the message that triggered it.
static LRESULT CloseRequest(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A prompt is open already, or the close is on its way: the input goes nowhere.
    if (fClosing) return 0;
    fClosing = TRUE;
    if (pfnPasswordGate(hMainWindow)) {
        PostMessage(hWnd, WM_CLOSE, 0, 0);
    } else {
        fClosing = FALSE;
        SetFocus(hWnd);
        // After a refused movement the next movement latches afresh.
        if (msg == WM_MOUSEMOVE) fMouseLatched = FALSE;
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

// The message's own coordinates are not used: the pointer's place is read from the system.
static LRESULT MouseCheck(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    POINT pt;

    if (!fMouseLatched) {
        GetCursorPos(&ptMouseLatch);
        fMouseLatched = TRUE;
        return DefWindowProc(hWnd, msg, wParam, lParam);
    }
    GetCursorPos(&pt);
    if ((int16_t)(Distance(pt.x, ptMouseLatch.x) + Distance(pt.y, ptMouseLatch.y)) >
        MOUSE_THRESHOLD)
        return CloseRequest(hWnd, msg, wParam, lParam);
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

// Moves the pointer by a pixel before a click closes the saver; in the bottom-right corner,
// where the pointer cannot go right or down, it goes left instead.
static void NudgePointer(void) {
    POINT pt0, pt1;
    int16_t x;

    GetCursorPos(&pt0);
    SetCursorPos((int16_t)(pt0.x + 1), (int16_t)(pt0.y + 1));
    GetCursorPos(&pt1);
    if (pt1.x != (int16_t)(pt0.x + 1) && pt1.y != (int16_t)(pt0.y + 1))
        x = (int16_t)(pt0.x - 1);
    else
        x = (int16_t)(pt0.x + 1);
    SetCursorPos(x, (int16_t)(pt0.y - 1));
}

LRESULT DEFSCREENSAVERPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;

    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        if (wParam == 0) return MouseCheck(hWnd, msg, wParam, lParam);
        break;

    case WM_SETCURSOR:
        SetCursor(0);
        break;

    case WM_NCACTIVATE:
        // The saver refuses to lose the activation, except to the unlock prompt.
        if (wParam == 0 && !fClosing) return 0;
        break;

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return CloseRequest(hWnd, msg, wParam, lParam);

    case WM_CHAR:
        // The character of the key that woke the saver (TranslateMessage posted it ahead of all
        // else, so it arrives once the unlock prompt is open), or of a key typed while the prompt
        // was being made: it goes to the prompt's field, so that a password typed straight away
        // arrives whole, as other lockers take it. A deliberate change: the prompt used to open
        // empty, and the character went to the default handling and was lost. A key that types
        // nothing only opens the prompt; after the close is posted the saver has the focus, and
        // its characters go nowhere, as before.
        if (fClosing) {
            HWND hFocus = GetFocus();
            if (hFocus && hFocus != hWnd) return SendMessage(hFocus, msg, wParam, lParam);
        }
        break;

    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;

    case WM_MOUSEMOVE:
        return MouseCheck(hWnd, msg, wParam, lParam);

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:  // a turn of the wheel is a click of it
    case WM_MOUSEHWHEEL:
        NudgePointer();
        return CloseRequest(hWnd, msg, wParam, lParam);
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

void ResetDefSaver(void) {
    fMouseLatched = FALSE;
    ptMouseLatch.x = ptMouseLatch.y = 0;
    fClosing = FALSE;
}
