// The password gate of the running saver: the unlock prompt (template 2001) and the
// wrong-password notice (template 2002). Each prompt takes exactly one entry.
//
// Both dialogs hold on to the activation and swallow the commands that switch to another window
// or open the task list, so that the saver's screen cannot be left behind them; the prompt also
// swallows Close, and ends only through OK and Cancel.
//
// The gate fails closed. The flag and the stored form are read afresh at every close request and
// every OK, but a read that fails (no file, an unreadable or oversized one, no section or key)
// changes nothing, and protection that was on when the saver started stays on. After the third
// wrong password in a row the notice holds the next attempt back, 2 s and then twice as long
// each time, up to 30 s.
//
// With the login password in use, OK hands the entry, as typed, to the process that holds the
// screen, and the prompt stays up, the hearts going on, until its answer comes; the stored form
// then opens nothing. An answer that says the check could not be made never unlocks.
#include <string.h>

#include "host/skeleton.h"
#include "lockcore/retry.h"
#include "password/password.h"
#include "settings/settings.h"

#define IDD_GETPASSWORD 2001
#define IDD_INVALIDPASSWORD 2002
#define IDC_PASSWORD 107
#define IDC_ICON 108
#define IDC_NOTICETEXT -1  // the notice's text, the one control of its template with id 65535
#define ID_WAITTIMER 1
#define ID_CHECKTIMER 2  // the prompt asks for the login check's answer
#define CHECK_POLL_MS 50

static const char szNotChecked[] = "The login password could not be checked.";

static BOOL fNoticeUp;    // the prompt has opened the notice and waits for it to close
static BOOL fNoticeDone;  // the notice now open has been answered

static BOOL fProtectedAtStart;                  // protection was on when the saver started
static BOOL fProtectedRead;                     // the flag as last read successfully
static char szStoredInForce[PASSWORD_MAX + 1];  // the stored form as last read successfully
static int16_t iFailures;                       // wrong passwords in a row
static DWORD dwRetryAt;                         // no entry is taken before this tick count
static BOOL fLoginRead;     // the login password is in use, as last read successfully
static BOOL fLoginPrompt;   // the prompt now open checks the login password
static BOOL fCheckPending;  // it has handed an entry over and waits for the answer
static DWORD dwCheckSerial;
static LPCSTR szNoticeShown;  // the notice's text when it is not its template's

static char szNoticeText[100];  // the notice's own text, shown again after a wait

// Refreshes the stored form in force from the file; a failed read keeps the one in force.
static void ReadStoredForm(void) {
    char szRead[PASSWORD_MAX + 1];

    if (GetPrivateProfileStringFound(szScreenSaver, szPassword, szRead, sizeof(szRead), szIniFile))
        lstrcpy(szStoredInForce, szRead);
    WipePassword(szRead, sizeof(szRead));
}

void StartPasswordGate(void) {
    fProtectedAtStart = bPassword != 0;
    fProtectedRead = fProtectedAtStart;
    fLoginRead = bLoginPassword != 0;
    // Read as the flag was: what the file says now, the empty form when it says nothing.
    GetPrivateProfileString(szScreenSaver, szPassword, "", szStoredInForce, sizeof(szStoredInForce),
                            szIniFile);
    if (fProtectedAtStart) KeepMemoryPrivate();
}

BOOL PasswordInForce(void) { return fProtectedAtStart || fProtectedRead; }

// How long the entry after the given number of wrong passwords in a row waits: the policy the
// holder of the screen applies to its own prompt too.
DWORD RetryWait(int16_t nFailures) { return (DWORD)lockcore::retry_wait_ms(nFailures); }

// The tick count wraps after 49 days: compared as a signed difference; 0 means no wait.
static BOOL Waiting(void) { return dwRetryAt != 0 && (LONG)(dwRetryAt - GetTickCount()) > 0; }

int16_t fnGetPassword(HWND hWnd) {
    HINSTANCE hInst = (HINSTANCE)GetWindowWord(hWnd, GWW_HINSTANCE);
    FARPROC lpProc;
    int16_t iResult;
    UINT wFlag;

    // Read afresh at every close request: a change in the file counts at once, but only a read
    // that found the flag, and never below what the saver started with.
    if (GetPrivateProfileIntFound(szAppName, szIsPassword, &wFlag, szIniFile))
        fProtectedRead = wFlag != 0;
    if (!PasswordInForce()) return 1;
    KeepMemoryPrivate();
    // Which password the prompt asks for, likewise: a read that fails keeps the one in force.
    if (GetPrivateProfileIntFound(szAppName, szLoginPassword, &wFlag, szIniFile))
        fLoginRead = wFlag != 0;
    fLoginPrompt = fLoginRead;

    lpProc = MakeProcInstance((FARPROC)DLGGETPASSWORD, hInst);
    if (!lpProc) return 0;
    iResult = DialogBox(hInst, IDD_GETPASSWORD, hWnd, (DLGPROC)lpProc);
    FreeProcInstance(lpProc);
    // An answer that comes after its prompt has gone is for nobody.
    fCheckPending = FALSE;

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

    if (fLoginPrompt) {
        // The login password as typed: any character, as many bytes as PAM takes, scrolled
        // within the field, which shows as many stars as it has room for.
        HWND hField = GetDlgItem(hDlg, IDC_PASSWORD);
        SetWindowLong(hField, GWL_STYLE, GetWindowLong(hField, GWL_STYLE) | ES_AUTOHSCROLL);
        SendMessage(hField, EM_SETANYCHAR, 1, 0);
        PostMessage(hField, EM_LIMITTEXT, LOGIN_PASSWORD_MAX, 0);
    } else {
        PostMessage(GetDlgItem(hDlg, IDC_PASSWORD), EM_LIMITTEXT, PASSWORD_MAX, 0);
    }
    ShowWindow(hDlg, SW_SHOWNORMAL);
    EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
}

// The notice over the prompt, with its own text or the one given.
static void ShowNotice(HWND hDlg, LPCSTR szText) {
    HINSTANCE hInst = (HINSTANCE)GetWindowWord(hDlg, GWW_HINSTANCE);
    FARPROC lpProc;

    fNoticeUp = TRUE;
    szNoticeShown = szText;
    lpProc = MakeProcInstance((FARPROC)DLGINVALIDPASSWORD, hInst);
    if (lpProc) {
        DialogBox(hInst, IDD_INVALIDPASSWORD, hDlg, (DLGPROC)lpProc);
        FreeProcInstance(lpProc);
    }
    szNoticeShown = NULL;
    fNoticeUp = FALSE;
}

static BOOL AcceptEntry(HWND hDlg) {
    iFailures = 0;
    if (pfnPasswordAccepted) pfnPasswordAccepted();
    EndDialog(hDlg, 1);
    return 1;
}

// A wrong password: counted, with the wait it earns, and the notice.
static BOOL RefuseEntry(HWND hDlg) {
    DWORD dwWait;

    if (iFailures < 0x7FFF) iFailures++;
    dwWait = RetryWait(iFailures);
    dwRetryAt = dwWait ? GetTickCount() + dwWait : 0;
    // 0 means no wait, so a deadline that wraps to it moves on by one tick.
    if (dwWait && dwRetryAt == 0) dwRetryAt = 1;

    ShowNotice(hDlg, NULL);
    // A wrong entry ends the prompt as Cancel does; the next input opens a new one.
    EndDialog(hDlg, 0);
    return 0;
}

// The login password could not be checked at all: no attempt is counted, and nothing unlocks.
static BOOL CannotCheck(HWND hDlg) {
    ShowNotice(hDlg, szNotChecked);
    EndDialog(hDlg, 0);
    return 0;
}

static void StopLoginCheck(HWND hDlg) {
    KillTimer(hDlg, ID_CHECKTIMER);
    fCheckPending = FALSE;
}

// OK of a prompt for the login password: the entry goes, as typed, to the holder's check, and
// the answer is asked for on the prompt's timer.
static BOOL StartLoginCheck(HWND hDlg) {
    char szEntry[LOGIN_PASSWORD_MAX + 1];

    GetDlgItemText(hDlg, IDC_PASSWORD, szEntry, sizeof(szEntry));
    SetDlgItemText(hDlg, IDC_PASSWORD, "");
    if (fCheckPending || Waiting()) {
        // One entry at a time, and none before the wait is over: this is no attempt.
        WipePassword(szEntry, sizeof(szEntry));
        MessageBeep(0);
        return 0;
    }
    if (!pfnLoginCheckStart || !pfnLoginCheckResult) {
        WipePassword(szEntry, sizeof(szEntry));
        return CannotCheck(hDlg);
    }
    dwCheckSerial = pfnLoginCheckStart(szEntry);
    WipePassword(szEntry, sizeof(szEntry));
    fCheckPending = TRUE;
    if (!SetTimer(hDlg, ID_CHECKTIMER, CHECK_POLL_MS, 0)) {
        fCheckPending = FALSE;
        return CannotCheck(hDlg);
    }
    return 0;
}

// The prompt's timer: the login check's answer, once it has come.
static void TakeCheckResult(HWND hDlg) {
    int16_t iResult = pfnLoginCheckResult(dwCheckSerial);

    if (iResult == LOGIN_CHECK_PENDING) return;
    StopLoginCheck(hDlg);
    if (iResult == LOGIN_CHECK_RIGHT)
        AcceptEntry(hDlg);
    else if (iResult == LOGIN_CHECK_WRONG)
        RefuseEntry(hDlg);
    else
        CannotCheck(hDlg);
}

// OK of the prompt: 1 when the entry matched the stored form, else the notice and 0.
static BOOL CheckPassword(HWND hDlg) {
    char szEntry[PASSWORD_MAX + 1];
    BOOL fMatch;

    if (fLoginPrompt) return StartLoginCheck(hDlg);
    GetDlgItemText(hDlg, IDC_PASSWORD, szEntry, sizeof(szEntry));
    // The field need not hold the password any longer than it takes to read it.
    SetDlgItemText(hDlg, IDC_PASSWORD, "");
    if (Waiting()) {
        // Still waiting after a wrong password (the notice could not hold the entry back): this
        // is no attempt, and what was typed is dropped.
        WipePassword(szEntry, sizeof(szEntry));
        MessageBeep(0);
        return 0;
    }
    // Read afresh at every OK: a password changed meanwhile counts at once.
    ReadStoredForm();
    ConvertString(szEntry);
    // Byte for byte: the letter case of a stored form is part of it (the password's own case
    // is not, as ConvertString upper-cases it first).
    fMatch = strcmp(szEntry, szStoredInForce) == 0;
    WipePassword(szEntry, sizeof(szEntry));

    return fMatch ? AcceptEntry(hDlg) : RefuseEntry(hDlg);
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
        if (wParam == IDCANCEL) {
            StopLoginCheck(hDlg);
            EndDialog(hDlg, 0);
        }
        return 0;

    case WM_TIMER:
        if (wParam == ID_CHECKTIMER && fCheckPending) TakeCheckResult(hDlg);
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

// While the next attempt waits, the notice says how long, in whole seconds rounded up, and
// comes back when that number changes; then it says what it always says.
static void ShowWait(HWND hDlg) {
    char szText[100];
    DWORD dwLeft;

    if (!Waiting()) {
        KillTimer(hDlg, ID_WAITTIMER);
        SetDlgItemText(hDlg, IDC_NOTICETEXT, szNoticeText);
        return;
    }
    dwLeft = dwRetryAt - GetTickCount();
    wsprintf(szText, "Incorrect password;\n\nWait %u second%s before you try again.",
             (UINT)((dwLeft + 999) / 1000), (LPCSTR)(dwLeft > 1000 ? "s" : ""));
    SetDlgItemText(hDlg, IDC_NOTICETEXT, szText);
    SetTimer(hDlg, ID_WAITTIMER, (UINT)((dwLeft - 1) % 1000 + 1), 0);
}

BOOL DLGINVALIDPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        fNoticeDone = FALSE;
        SendDlgItemMessage(hDlg, IDC_ICON, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
        ShowWindow(hDlg, SW_SHOWNORMAL);
        SetWindowText(hDlg, szName);
        if (szNoticeShown) SetDlgItemText(hDlg, IDC_NOTICETEXT, szNoticeShown);
        GetDlgItemText(hDlg, IDC_NOTICETEXT, szNoticeText, sizeof(szNoticeText));
        if (Waiting()) ShowWait(hDlg);
        return 1;

    case WM_TIMER:
        if (wParam == ID_WAITTIMER) ShowWait(hDlg);
        return 0;

    case WM_COMMAND:
        // OK, Enter and Esc alike; keys that come while the next attempt waits are dropped.
        if (Waiting()) return 1;
        KillTimer(hDlg, ID_WAITTIMER);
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
    fProtectedAtStart = FALSE;
    fProtectedRead = FALSE;
    WipePassword(szStoredInForce, sizeof(szStoredInForce));
    iFailures = 0;
    dwRetryAt = 0;
    fLoginRead = FALSE;
    fLoginPrompt = FALSE;
    fCheckPending = FALSE;
    dwCheckSerial = 0;
    szNoticeShown = NULL;
    ResetHooks();
}
