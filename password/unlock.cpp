// The password gate of the running saver: the unlock prompt (template 2001) and the
// wrong-password notice (template 2002). Each prompt takes exactly one entry.
//
// Both dialogs hold on to the activation and swallow the commands that switch to another window
// or open the task list, so that the saver's screen cannot be left behind them; the prompt also
// swallows Close, and ends only through OK and Cancel.
#include "host/skeleton.h"
#include "password/password.h"
#include "settings/settings.h"

#define IDD_GETPASSWORD 2001
#define IDD_INVALIDPASSWORD 2002
#define IDC_PASSWORD 107
#define IDC_ICON 108

static BOOL fNoticeUp;    // the prompt has opened the notice and waits for it to close
static BOOL fNoticeDone;  // the notice now open has been answered

int16_t fnGetPassword(HWND hWnd) {
    HINSTANCE hInst = (HINSTANCE)GetWindowWord(hWnd, GWW_HINSTANCE);
    FARPROC lpProc;
    int16_t iResult;

    // Read afresh at every close request: a change in the file counts at once.
    if (GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile) == 0) return 1;

    lpProc = MakeProcInstance((FARPROC)DLGGETPASSWORD, hInst);
    if (!lpProc) return 0;
    iResult = DialogBox(hInst, IDD_GETPASSWORD, hWnd, (DLGPROC)lpProc);
    FreeProcInstance(lpProc);

    // A prompt that could not be made (-1) must never count as the right password.
    return iResult == 1 ? 1 : 0;
}

static void InitPrompt(HWND hDlg) {
    RECT rc;
    int16_t x, y;

    SendDlgItemMessage(hDlg, IDC_ICON, STM_SETICON, LoadIcon(0, IDI_EXCLAMATION), 0);
    SetWindowText(hDlg, szName);

    // Centred on the screen whatever the template says; 16-bit halves, truncated toward zero.
    GetWindowRect(hDlg, &rc);
    x = (int16_t)(GetSystemMetrics(SM_CXSCREEN) / 2 + (int16_t)(rc.left - rc.right) / 2);
    y = (int16_t)(GetSystemMetrics(SM_CYSCREEN) / 2 + (int16_t)(rc.top - rc.bottom) / 2);
    MoveWindow(hDlg, x, y, (int16_t)(rc.right - rc.left), (int16_t)(rc.bottom - rc.top), FALSE);

    PostMessage(GetDlgItem(hDlg, IDC_PASSWORD), EM_LIMITTEXT, PASSWORD_MAX, 0);
    ShowWindow(hDlg, SW_SHOWNORMAL);
    EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
}

// OK of the prompt: 1 when the entry matched the stored form, else the notice and 0.
static BOOL CheckPassword(HWND hDlg) {
    char szEntry[PASSWORD_MAX + 1];
    char szStored[PASSWORD_MAX + 1];
    BOOL fMatch;
    HINSTANCE hInst;
    FARPROC lpProc;

    GetDlgItemText(hDlg, IDC_PASSWORD, szEntry, sizeof(szEntry));
    // The field need not hold the password any longer than it takes to read it.
    SetDlgItemText(hDlg, IDC_PASSWORD, "");
    // Read afresh at every OK: a password changed meanwhile counts at once.
    GetPrivateProfileString(szScreenSaver, szPassword, "", szStored, sizeof(szStored), szIniFile);
    ConvertString(szEntry);
    fMatch = lstrcmpi(szEntry, szStored) == 0;
    WipePassword(szEntry, sizeof(szEntry));
    WipePassword(szStored, sizeof(szStored));

    if (fMatch) {
        EndDialog(hDlg, 1);
        return 1;
    }

    fNoticeUp = TRUE;
    hInst = (HINSTANCE)GetWindowWord(hDlg, GWW_HINSTANCE);
    lpProc = MakeProcInstance((FARPROC)DLGINVALIDPASSWORD, hInst);
    if (lpProc) {
        DialogBox(hInst, IDD_INVALIDPASSWORD, hDlg, (DLGPROC)lpProc);
        FreeProcInstance(lpProc);
    }
    fNoticeUp = FALSE;

    // A wrong entry ends the prompt as Cancel does; the next input opens a new one.
    EndDialog(hDlg, 0);
    return 0;
}

BOOL DLGGETPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        // The prompt gives up the activation only to its own notice.
        if (wParam == 0 && !fNoticeUp) return 1;
        return 0;

    case WM_INITDIALOG:
        InitPrompt(hDlg);
        return 1;  // the focus goes to the first tab stop: the password field

    case WM_COMMAND:
        if (wParam == IDOK) return CheckPassword(hDlg);
        if (wParam == IDCANCEL) EndDialog(hDlg, 0);
        return 0;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            return fNoticeUp ? 0 : (BOOL)hDlg;
        case SC_CLOSE:
        case SC_TASKLIST:
        case SC_HOTKEY:
            return 1;
        }
        return 0;
    }
    return 0;
}

BOOL DLGINVALIDPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        fNoticeDone = FALSE;
        SendDlgItemMessage(hDlg, IDC_ICON, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
        ShowWindow(hDlg, SW_SHOWNORMAL);
        SetWindowText(hDlg, szName);
        return 1;

    case WM_COMMAND:
        // OK, Enter and Esc alike.
        fNoticeDone = TRUE;
        EndDialog(hDlg, 1);
        return 1;

    case WM_NCACTIVATE:
        // Until answered, the notice keeps the activation; then it hands it back to the prompt.
        if (wParam == 0 && !fNoticeDone) return 1;
        return 0;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            return (BOOL)hDlg;
        case SC_TASKLIST:
        case SC_HOTKEY:
            return 1;
        }
        return 0;
    }
    return 0;
}

void ResetUnlock(void) {
    fNoticeUp = FALSE;
    fNoticeDone = FALSE;
}
