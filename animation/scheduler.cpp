// The saver window's procedure: it owns the animation's rhythm, candy phases and wipe phases.
// A candy phase paints 251 hearts, a wipe phase 51 outlines; the window is never erased.
#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "settings/settings.h"

int16_t iMode;
int16_t iCount;
int16_t iHeartSize;
int16_t iHeartInc;
POINT ptHeartLoc;
RECT screen_rect;
UINT wTimer;

#define ID_TIMER 200
#define CANDY_TICKS 250
#define WIPE_TICKS 50

LRESULT ScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        GetIniEntries();
        GetIniSettings();
        // What protects this run from now on, whatever later reads of the file fail to find.
        StartPasswordGate();
        // Only the low 16 bits of the calendar time reach the generator.
        SeedRandom((uint16_t)GetCalendarTime());
        wTimer = SetTimer(hWnd, ID_TIMER, wElapse, 0);
        GetClientRect(hWnd, &screen_rect);
        iCount = 0;
        if (bBlacken) {
            iMode = 1;
            InitHearts();
        } else {
            iMode = 0;
        }
        break;

    case WM_TIMER:
        iCount++;
        if (iMode == 0) {
            MoveImage(hWnd);
            if (iCount > CANDY_TICKS) {
                if (bBlacken) {
                    iMode = (iMode + 1) % 2;
                    InitHearts();
                }
                iCount = 0;
            }
        } else {
            DoBlacken(hWnd);
            if (iCount > WIPE_TICKS) {
                iMode = (iMode + 1) % 2;
                iCount = 0;
            }
        }
        break;

    case WM_DESTROY:
        if (wTimer) KillTimer(hWnd, ID_TIMER);
        break;

    case WM_ERASEBKGND:
        // The screen keeps the image it showed when the saver started.
        return 0;
    }
    return DEFSCREENSAVERPROC(hWnd, msg, wParam, lParam);
}

void ResetAnimation(void) {
    iMode = iCount = iHeartSize = iHeartInc = 0;
    ptHeartLoc = POINT{0, 0};
    screen_rect = RECT{0, 0, 0, 0};
    wTimer = 0;
    xPos = yPos = 0;
    SeedRandom(1);
}
