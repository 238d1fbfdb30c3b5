// The process-wide values of the saver host and its entry points.
// WINMAIN owns them; the other subsystems read them.
#pragma once
#include "platform/platform.h"

extern HINSTANCE hMainInstance;
extern HWND hMainWindow;
extern char szAppName[40];
extern UINT MyHelpMessage;
extern FARPROC fpMessageFilter;
extern HHOOK fnNextMsgFilterHookFunc;
extern const char szName[40];

// The exit code of a run that could not lock the screen although protection is on, and the line
// that says so on standard error.
#define EXIT_NOLOCK 3
extern const char szNoLock[];

int16_t WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t cmdShow);
BOOL AppInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, int16_t cmdShow, LPSTR lpszCmdLine);
// The first row of the switch table: "/s", "-s" or "s" in any letter case runs the saver.
BOOL IsRunSwitch(LPCSTR lpszCmdLine);
// The top-most saver window on the whole screen, as AppInit makes it (0 on failure).
HWND CreateSaverWindow(HINSTANCE hInstance);
// The saver's message loop, run by WINMAIN once the window exists: every message fetched,
// translated and dispatched until the quit, whose parameter it returns.
int16_t RunMessageLoop(void);
// A saver window that could not be made: 0 and quiet, or with protection on szNoLock and
// EXIT_NOLOCK.
int16_t StartFailed(void);

// What a run may ask of the loop beyond that (host/run.cpp sets them before WINMAIN):
// pfnTickHook is told how many ticks the saver window has had, 0 before the first message, and
// ends the loop early with exit code 0 by returning FALSE (the snapshot tool counts frames);
// fRestartOnResize makes the saver window anew when it is told of a new size (the module's
// window changed size); pfnStartFailed answers a saver window that could not be made, also anew.
extern BOOL (*pfnTickHook)(DWORD dwTicks);
extern BOOL fRestartOnResize;
extern int16_t (*pfnStartFailed)(void);

LRESULT DEFSCREENSAVERPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The routines the host reaches through a pointer, so a test can put its own in their place
// with the same signature: the password gate of a close request, the configuration, and the
// saver window's procedure. Each starts as the program's own.
extern int16_t (*pfnPasswordGate)(HWND hWnd);
extern int16_t (*pfnConfigureDialog)(HINSTANCE hInst, BOOL fOwned);
extern WNDPROC lpfnSaverProc;
LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t nCode, WPARAM wParam, LPMSG lpMsg);

// Puts the host's values back as a fresh process has them, and with them every hook.
void ResetHost(void);
// Every hook of the program, the host's above, pfnSettingsOverride and the password's
// (password/password.h), back to the program's own routine or none (host/hooks.cpp). Each part's
// reset entry calls it.
void ResetHooks(void);
// Puts the default saver behaviour's state (latch, closing flag) back as a fresh process has it.
void ResetDefSaver(void);
