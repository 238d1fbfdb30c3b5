// The program's hooks: every routine that it reaches through a pointer, with its first value,
// and the one reset that puts them all back as a fresh process has them.
//
// A run sets some of them before WINMAIN (host/run.cpp, the module's overrides), a test sets
// any of them to a routine of its own; each part's reset entry calls ResetHooks, so that no case
// inherits another's routine. A new hook goes here, in both places.
#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "settings/settings.h"

// The host's: the gate of a close request, the configuration, the saver window's procedure, and
// what the run asks of the loop.
int16_t (*pfnPasswordGate)(HWND hWnd) = fnGetPassword;
int16_t (*pfnConfigureDialog)(HINSTANCE hInst, BOOL fOwned) = DoConfigureDialog;
WNDPROC lpfnSaverProc = ScreenSaverProc;
BOOL (*pfnTickHook)(DWORD dwTicks) = 0;
int16_t (*pfnStartFailed)(void) = StartFailed;

// The settings': the module's overrides for one run.
void (*pfnSettingsOverride)(void) = 0;

// The password's: the verdict for the holder of the screen, and its login checks.
void (*pfnPasswordAccepted)(void) = 0;
DWORD (*pfnLoginCheckStart)(LPCSTR szEntry) = 0;
int16_t (*pfnLoginCheckResult)(DWORD dwSerial) = 0;

void ResetHooks(void) {
    pfnPasswordGate = fnGetPassword;
    pfnConfigureDialog = DoConfigureDialog;
    lpfnSaverProc = ScreenSaverProc;
    pfnTickHook = 0;
    pfnStartFailed = StartFailed;
    pfnSettingsOverride = 0;
    pfnPasswordAccepted = 0;
    pfnLoginCheckStart = 0;
    pfnLoginCheckResult = 0;
}
