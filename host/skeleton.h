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

LRESULT DEFSCREENSAVERPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The routines the host reaches through a pointer, so a test can put its own in their place
// with the same signature: the password gate of a close request, the configuration, and the
// saver window's procedure. Each starts as the program's own.
extern int16_t (*pfnPasswordGate)(HWND hWnd);
extern int16_t (*pfnConfigureDialog)(HINSTANCE hInst, BOOL fOwned);
extern WNDPROC lpfnSaverProc;
LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t nCode, WPARAM wParam, LPMSG lpMsg);

void ResetHost(void);
// Puts the default saver behaviour's state (latch, closing flag) back as a fresh process has it.
void ResetDefSaver(void);
