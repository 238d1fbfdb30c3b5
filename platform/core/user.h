// Windows, messages, timers, hooks, the pointer and resources: the windowing half of the stand-in.
// The names and meanings are the historic platform operations the program calls; the inside is plat::.
#pragma once
#include "platform/types.h"

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int16_t cbClsExtra, cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// Window classes and windows.
BOOL RegisterClass(const WNDCLASS *wc);
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                    int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, HWND hWndParent,
                    HMENU hMenu, HINSTANCE hInstance, LPARAM lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void GetClientRect(HWND hWnd, RECT *lpRect);
void GetWindowRect(HWND hWnd, RECT *lpRect);
void MoveWindow(HWND hWnd, int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, BOOL bRepaint);
BOOL ShowWindow(HWND hWnd, int16_t nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
void SetWindowText(HWND hWnd, LPCSTR lpString);
int16_t GetWindowText(HWND hWnd, LPSTR lpString, int16_t nMaxCount);
int16_t GetWindowTextLength(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
HWND GetParent(HWND hWnd);
LONG GetWindowLong(HWND hWnd, int16_t nIndex);
LONG SetWindowLong(HWND hWnd, int16_t nIndex, LONG dwNewLong);
WORD GetWindowWord(HWND hWnd, int16_t nIndex);
HWND SetFocus(HWND hWnd);
HWND GetFocus(void);
HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND hWnd);
void InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase);
void ValidateRect(HWND hWnd, const RECT *lpRect);
void UpdateWindow(HWND hWnd);
int16_t GetSystemMetrics(int16_t nIndex);

// Messages.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The filters of GetMessage and PeekMessage: a window takes its own messages and its
// descendants' (0: every message, those posted to no window too); a range of message numbers
// takes those from min to max (0 and 0: all). WM_QUIT is taken whatever the filters say.
BOOL GetMessage(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
BOOL PeekMessage(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG *lpMsg);
LRESULT DispatchMessage(const MSG *lpMsg);
void PostQuitMessage(int16_t nExitCode);
UINT RegisterWindowMessage(LPCSTR lpString);

// Timers: WM_TIMER is made only when no other message waits, at most one pending per timer.
// The shortest interval is kMinTimerInterval ms; 0 or anything shorter runs at that.
constexpr UINT kMinTimerInterval = 10;
UINT SetTimer(HWND hWnd, UINT nIDEvent, UINT uElapse, FARPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT nIDEvent);
DWORD GetTickCount(void);
// The calendar time in seconds (injected in tests and in the snapshot tool).
LONG GetCalendarTime(void);

// Message-filter hooks.
HHOOK SetWindowsHook(int16_t nFilterType, HOOKPROC pfnFilterProc);
BOOL UnhookWindowsHook(int16_t nHook, HOOKPROC pfnFilterProc);
LRESULT DefHookProc(int16_t code, WPARAM wParam, LPMSG lpMsg, HHOOK *phhook);
// Runs the hook chain for a message a modal loop retrieved; non-zero when a hook consumed it.
BOOL CallMsgFilter(LPMSG lpMsg, int16_t nCode);

// The pointer. LoadCursor gives the system's cursors (no instance: IDC_ARROW, IDC_IBEAM), 0 for
// any other; SetCursor with 0 hides the pointer over the saver and shows the arrow elsewhere.
HCURSOR LoadCursor(HINSTANCE hInstance, uint16_t id);
HCURSOR SetCursor(HCURSOR hCursor);
void GetCursorPos(POINT *lpPoint);
void SetCursorPos(int16_t x, int16_t y);

// The warning sound (the type of sound is not looked at).
void MessageBeep(UINT uType);

// Keeps the process's memory out of core files and away from other processes of the user that
// would read it as a debugger does: not dumpable, no core file. It stays so for the run.
void KeepMemoryPrivate(void);

// Callable instances and module entries.
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC lpProc);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// Resources of the program: strings and icons by number.
int16_t LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int16_t nBufferMax);
HICON LoadIcon(HINSTANCE hInstance, uint16_t id);
