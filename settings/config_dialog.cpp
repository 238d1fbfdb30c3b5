// The configuration dialog: shows the settings, stores them all on OK and none on Cancel, and
// opens the change-password dialog and the help window from inside. An OK that cannot store
// them says so and leaves the dialog open.
#include "host/skeleton.h"
#include "password/password.h"
#include "settings/settings.h"

#define IDC_LOGINPASSWORD 111

static HWND hSetPassword;    // "&Set Password...": enabled exactly while protection is on
static HWND hLoginPassword;  // "Use &Login Password": likewise
static HWND hIDOK;           // gets the focus back after the change-password dialog
static BOOL fHelpStarted;    // the most recent help request of this run reached the help engine

static void DoHelpRequest(HWND hDlg) {
    fHelpStarted = WinHelp(hDlg, szHelpFile, HELP_CONTEXT, 9000);
    if (!fHelpStarted) MessageBox(hDlg, szNoHelpMemory, szName, MB_OK);
}

static void EndConfigureDialog(HWND hDlg, int16_t nResult) {
    EndDialog(hDlg, nResult);
    // The help window belongs to this dialog; it goes when the dialog goes.
    if (fHelpStarted) WinHelp(hDlg, szHelpFile, HELP_QUIT, 0);
}

static void DoInitDialog(HWND hDlg) {
    GetIniEntries();
    GetIniSettings();

    SetDlgItemInt(hDlg, 101, wElapse, FALSE);
    SendDlgItemMessage(hDlg, 1003, BM_SETCHECK, (WPARAM)bShowPers, 0);
    SendDlgItemMessage(hDlg, 1007, BM_SETCHECK, (WPARAM)bBlacken, 0);
    SetDlgItemText(hDlg, 1004, szPersText1);
    SetDlgItemText(hDlg, 1005, szPersText2);
    SetDlgItemText(hDlg, 1006, szPersText3);
    SendDlgItemMessage(hDlg, 108, BM_SETCHECK, (WPARAM)bPassword, 0);

    hSetPassword = GetDlgItem(hDlg, 109);
    EnableWindow(hSetPassword, bPassword ? TRUE : FALSE);
    SendDlgItemMessage(hDlg, IDC_LOGINPASSWORD, BM_SETCHECK, (WPARAM)(bLoginPassword ? 1 : 0), 0);
    hLoginPassword = GetDlgItem(hDlg, IDC_LOGINPASSWORD);
    EnableWindow(hLoginPassword, bPassword ? TRUE : FALSE);
    hIDOK = GetDlgItem(hDlg, IDOK);
}

// The login password's key is written once it is on, or when the file has it already: a file
// that never had it, with the box left clear, stays as it was.
static BOOL SaveLoginPassword(void) {
    UINT wStored;

    if (!bLoginPassword &&
        !GetPrivateProfileIntFound(szAppName, szLoginPassword, &wStored, szIniFile))
        return TRUE;
    return WriteProfileInt(szAppName, szLoginPassword, bLoginPassword);
}

// This order is the order of the keys in a section that this write creates. The first write
// that fails stops the rest. The lines are text, read back as GetIniSettings reads them: a file
// kept in UTF-8 stays so, and what was typed reads back as typed.
static BOOL SaveSettings(void) {
    return WriteProfileInt(szAppName, szSpeedName, (int16_t)wElapse) &&
           WriteProfileInt(szAppName, szShowPink, bShowPers) &&
           WriteProfileInt(szAppName, szBlacken, bBlacken) &&
           WritePrivateProfileText(szAppName, szPersTextTag1, szPersText1, szIniFile) &&
           WritePrivateProfileText(szAppName, szPersTextTag2, szPersText2, szIniFile) &&
           WritePrivateProfileText(szAppName, szPersTextTag3, szPersText3, szIniFile) &&
           WriteProfileInt(szAppName, szIsPassword, bPassword) && SaveLoginPassword();
}

static void DoOK(HWND hDlg) {
    GetDlgItemText(hDlg, 1004, szPersText1, 30);
    GetDlgItemText(hDlg, 1005, szPersText2, 30);
    GetDlgItemText(hDlg, 1006, szPersText3, 30);
    // Read as a signed number and not asked whether it was one: junk and overflow give 0,
    // and -1 is kept as its 16-bit pattern, 65535.
    wElapse = GetDlgItemInt(hDlg, 101, NULL, TRUE);
    bShowPers = (BOOL)IsDlgButtonChecked(hDlg, 1003);
    bBlacken = (BOOL)IsDlgButtonChecked(hDlg, 1007);
    bPassword = (BOOL)IsDlgButtonChecked(hDlg, 108);
    bLoginPassword = (BOOL)IsDlgButtonChecked(hDlg, IDC_LOGINPASSWORD);

    if (!SaveSettings()) {
        // The dialog stays open, so that the user can try again or cancel.
        ShowWriteFailure(hDlg, szSettingsNotSaved, szName);
        return;
    }
    EndConfigureDialog(hDlg, 1);
}

static void DoSetPassword(HWND hDlg) {
    FARPROC fpDialog = MakeProcInstance((FARPROC)DLGCHANGEPASSWORD, hMainInstance);
    if (!fpDialog) return;
    DialogBox(hMainInstance, 2000, hDlg, (DLGPROC)fpDialog);
    FreeProcInstance(fpDialog);
    SendMessage(hDlg, WM_NEXTDLGCTL, hIDOK, 1);
}

BOOL ScreenSaverConfigureDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        DoInitDialog(hDlg);
        return TRUE;  // the dialog manager puts the focus on the first tab stop, the interval
    }
    if (msg == WM_COMMAND) {
        switch (wParam) {
        case IDOK:
            DoOK(hDlg);
            return TRUE;
        case IDCANCEL:
            EndConfigureDialog(hDlg, 0);
            return TRUE;
        case 108:
            // Only memory changes here; the file learns the flag from the box on OK. A value
            // other than 0 or 1 read from the file counts as on, so one click always turns it off.
            bPassword = (bPassword ? 1 : 0) ^ 1;
            CheckDlgButton(hDlg, 108, (UINT)bPassword);
            EnableWindow(hSetPassword, bPassword);
            EnableWindow(hLoginPassword, bPassword);
            return FALSE;
        case 109:
            DoSetPassword(hDlg);
            return FALSE;
        case 110:
            DoHelpRequest(hDlg);
            return FALSE;
        default:
            return FALSE;
        }
    }
    if (MyHelpMessage && msg == MyHelpMessage) {
        DoHelpRequest(hDlg);
        return FALSE;
    }
    return FALSE;
}

BOOL RegisterDialogClasses(HINSTANCE) { return TRUE; }

int16_t DoConfigureDialog(HINSTANCE hInst, BOOL fOwned) {
    FARPROC fpDialog = MakeProcInstance((FARPROC)SCREENSAVERCONFIGUREDIALOG, hInst);
    if (!fpDialog) return 0;

    HWND hOwner = fOwned ? GetActiveWindow() : 0;
    if (RegisterDialogClasses(hInst)) {
        hMainWindow = 0;  // no saver window exists in this mode
        DialogBox(hInst, 2003, hOwner, (DLGPROC)fpDialog);
    }
    FreeProcInstance(fpDialog);
    return 1;
}

void ResetConfigDialog(void) {
    hSetPassword = 0;
    hLoginPassword = 0;
    hIDOK = 0;
    fHelpStarted = 0;
}
