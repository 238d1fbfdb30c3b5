// The saver's entry: the command line decides between running the saver and configuring it.
//
// Flow of control:
//   main (host/main.cpp, or a tool) -> RunSaver (host/run.cpp): the display, the lock, the holder
//   -> WINMAIN: pen sign-on (none here), string 1007, help message + hook
//     "/s": AppInit registers "WindowsScreenSaverClass" and creates the top-most window
//           -> WM_CREATE in ScreenSaverProc (animation/scheduler.cpp): settings, seed, timer 200
//           -> RunMessageLoop (host/loop.cpp): every tick paints a heart or a wipe outline, then
//              DEFSCREENSAVERPROC
//           -> input in DEFSCREENSAVERPROC (host/defsaver.cpp) -> fnGetPassword -> WM_CLOSE
//              (the gate, the configuration and the procedure are reached through pointers)
//           -> WM_DESTROY: timer stopped, quit posted, the loop ends with exit code 0
//     otherwise: DoConfigureDialog (settings/config_dialog.cpp), its dialogs nested loops
//   -> pen sign-off, hook removed, exit code returned.
#include "host/skeleton.h"

#include <stdio.h>

#include "animation/animation.h"
#include "password/password.h"
#include "settings/settings.h"

HINSTANCE hMainInstance;
HWND hMainWindow;
char szAppName[40];
UINT MyHelpMessage;
FARPROC fpMessageFilter;
HHOOK fnNextMsgFilterHookFunc;
const char szName[40] = "Sweetfall Hearts";
const char szNoLock[] =
    "sweetsav: password protection is on, but the screen could not be locked (no saver window, "
    "or the keyboard or pointer is held by another program)\n";

static const char szClassName[] = "WindowsScreenSaverClass";

typedef void (*PENAPPPROC)(WORD, BOOL);

// A saver that did not come up (no window, or not both grabs) must not pass for a locked screen
// when protection is on: one line, and an exit code of its own. Without protection the failure
// stays quiet and the code 0.
int16_t StartFailed(void) {
    GetIniEntries();
    if (!PasswordInForce() && GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile) == 0)
        return 0;
    fputs(szNoLock, stderr);
    return EXIT_NOLOCK;
}

BOOL IsRunSwitch(LPCSTR lpszCmdLine) {
    return !lstrcmpi(lpszCmdLine, "/s") || !lstrcmpi(lpszCmdLine, "-s") ||
           !lstrcmpi(lpszCmdLine, "s");
}

int16_t WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t cmdShow) {
    int16_t exitCode = 0;

    hMainInstance = hInstance;

    PENAPPPROC lpfnRegisterPenApp =
        (PENAPPPROC)GetProcAddress((HMODULE)GetSystemMetrics(SM_PENWINDOWS), "RegisterPenApp");
    if (lpfnRegisterPenApp) lpfnRegisterPenApp(1, TRUE);

    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));

    MyHelpMessage = RegisterWindowMessage(szAppName);
    if (MyHelpMessage) {
        fpMessageFilter = MakeProcInstance((FARPROC)HELPMESSAGEFILTERHOOKFUNCTION, hMainInstance);
        fnNextMsgFilterHookFunc = SetWindowsHook(WH_MSGFILTER, (HOOKPROC)fpMessageFilter);
    }

    if (IsRunSwitch(lpszCmdLine)) {
        if (AppInit(hInstance, hPrevInstance, cmdShow, lpszCmdLine)) {
            exitCode = RunMessageLoop();
        } else if (!hPrevInstance) {
            // A second copy ends quietly with 0: the first one holds the screen.
            exitCode = pfnStartFailed();
        }
    } else if (!lstrcmpi(lpszCmdLine, "/c") || !lstrcmpi(lpszCmdLine, "-c") ||
               !lstrcmpi(lpszCmdLine, "c")) {
        exitCode = pfnConfigureDialog(hInstance, 1);
    } else {
        exitCode = pfnConfigureDialog(hInstance, 0);
    }

    if (lpfnRegisterPenApp) lpfnRegisterPenApp(1, FALSE);

    if (MyHelpMessage) {
        UnhookWindowsHook(WH_MSGFILTER, (HOOKPROC)fpMessageFilter);
        FreeProcInstance(fpMessageFilter);
    }
    return exitCode;
}

BOOL AppInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, int16_t, LPSTR) {
    WNDCLASS cls;

    if (hPrevInstance) return FALSE;

    cls.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
    cls.lpfnWndProc = lpfnSaverProc;
    cls.cbClsExtra = 0;
    cls.cbWndExtra = 0;
    cls.hInstance = hInstance;
    cls.hIcon = LoadIcon(hInstance, 100);
    cls.hCursor = 0;
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszMenuName = 0;
    cls.lpszClassName = szClassName;
    if (!RegisterClass(&cls)) return FALSE;

    hMainWindow = CreateSaverWindow(hInstance);
    return hMainWindow ? TRUE : FALSE;
}

HWND CreateSaverWindow(HINSTANCE hInstance) {
    int16_t cx = GetSystemMetrics(SM_CXSCREEN);
    int16_t cy = GetSystemMetrics(SM_CYSCREEN);
    return CreateWindowEx(WS_EX_TOPMOST, szClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, 0, 0,
                          hInstance, 0);
}

void ResetHost(void) {
    hMainInstance = 0;
    hMainWindow = 0;
    szAppName[0] = 0;
    MyHelpMessage = 0;
    fpMessageFilter = 0;
    fnNextMsgFilterHookFunc = 0;
    fRestartOnResize = FALSE;
    ResetHooks();
}
