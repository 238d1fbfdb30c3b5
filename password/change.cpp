// The change-password dialog (template 2000): checks the old password, takes the new one twice
// and stores its stored form at once; nothing else is written. Help comes from "control.hlp".
//
// With no password set, Old is disabled and OK waits for text in New (Enter presses Cancel
// meanwhile); with one set, New and Retype wait for text in Old.
#include <string.h>

#include "host/skeleton.h"
#include "password/password.h"
#include "settings/settings.h"

#define IDC_OLDLABEL 100
#define IDC_NEWLABEL 101
#define IDC_RETYPELABEL 102
#define IDC_OLD 104
#define IDC_NEW 105
#define IDC_RETYPE 106
#define IDC_HELP 109
#define HELP_TOPIC_PASSWORD 9000

static HWND hOld, hNew, hRetype, hOK, hOldLabel, hNewLabel, hRetypeLabel;
static char szStoredPW[PASSWORD_MAX + 1];  // as read at initialisation; empty: no password set
static BOOL fHelpStarted;                  // the latest help request of this run started help
static BOOL fNewRefused;  // New or Retype refused a character outside code page 1252 since they
                          // were last emptied

static void InitChangePassword(HWND hDlg) {
    hOld = GetDlgItem(hDlg, IDC_OLD);
    hNew = GetDlgItem(hDlg, IDC_NEW);
    hRetype = GetDlgItem(hDlg, IDC_RETYPE);
    hOK = GetDlgItem(hDlg, IDOK);
    hOldLabel = GetDlgItem(hDlg, IDC_OLDLABEL);
    hNewLabel = GetDlgItem(hDlg, IDC_NEWLABEL);
    hRetypeLabel = GetDlgItem(hDlg, IDC_RETYPELABEL);

    // The typed passwords and the stored form stay out of core files.
    KeepMemoryPrivate();
    fNewRefused = FALSE;

    PostMessage(hOld, EM_LIMITTEXT, PASSWORD_MAX, 0);
    PostMessage(hNew, EM_LIMITTEXT, PASSWORD_MAX, 0);
    PostMessage(hRetype, EM_LIMITTEXT, PASSWORD_MAX, 0);

    GetPrivateProfileString(szScreenSaver, szPassword, "", szStoredPW, sizeof(szStoredPW),
                            szIniFile);

    if (szStoredPW[0]) {
        EnableWindow(hNew, FALSE);
        EnableWindow(hNewLabel, FALSE);
        EnableWindow(hRetype, FALSE);
        EnableWindow(hRetypeLabel, FALSE);
        SetFocus(hOld);
    } else {
        EnableWindow(hOld, FALSE);
        EnableWindow(hOldLabel, FALSE);
        SendMessage(hDlg, DM_SETDEFID, IDCANCEL, 0);
        EnableWindow(hOK, FALSE);
        SetFocus(hNew);
    }
}

static void QuitHelp(HWND hDlg) {
    if (fHelpStarted) WinHelp(hDlg, szHelpFile, HELP_QUIT, 0);
}

// The dialog is over: the stored form read at initialisation is not kept beyond it.
static void EndChangePassword(HWND hDlg, int16_t nResult) {
    EndDialog(hDlg, nResult);
    WipePassword(szStoredPW, sizeof(szStoredPW));
}

static void HelpRequest(HWND hDlg) {
    fHelpStarted = WinHelp(hDlg, szHelpFile, HELP_CONTEXT, HELP_TOPIC_PASSWORD);
    if (!fHelpStarted) MessageBox(hDlg, szNoHelpMemory, szName, MB_OK);
}

// New, Retype and their labels follow whether Old holds text.
static void OldChanged(HWND hDlg) {
    char szOld[PASSWORD_MAX + 1];
    BOOL fText;

    GetDlgItemText(hDlg, IDC_OLD, szOld, sizeof(szOld));
    fText = szOld[0] != '\0';
    WipePassword(szOld, sizeof(szOld));
    EnableWindow(hNew, fText);
    EnableWindow(hNewLabel, fText);
    EnableWindow(hRetype, fText);
    EnableWindow(hRetypeLabel, fText);
}

// With no password set, OK can be pressed, and is the default, only while New holds text.
static void NewChanged(HWND hDlg) {
    char szNew[PASSWORD_MAX + 1];
    BOOL fText;

    GetDlgItemText(hDlg, IDC_NEW, szNew, sizeof(szNew));
    fText = szNew[0] != '\0';
    WipePassword(szNew, sizeof(szNew));
    if (szStoredPW[0]) {
        EnableWindow(hOK, TRUE);
    } else {
        SendMessage(hDlg, DM_SETDEFID, fText ? IDOK : IDCANCEL, 0);
        EnableWindow(hOK, fText);
    }
}

// The stored form goes to the file at once. When it cannot, the user is told and the dialog
// stays open with its fields as typed: it never reports a password that it did not store.
static BOOL StoreNewPassword(HWND hDlg, LPCSTR szStored) {
    if (WritePrivateProfileString(szScreenSaver, szPassword, szStored, szIniFile)) return TRUE;
    ShowWriteFailure(hDlg, szPasswordNotSaved, szChangePW);
    return FALSE;
}

// OK: 1 when the new password was stored; 0 when a check or the write failed and the dialog
// stays open.
static BOOL ChangePassword(HWND hDlg) {
    char szOld[PASSWORD_MAX + 1];
    char szNew[PASSWORD_MAX + 1];
    char szRetype[PASSWORD_MAX + 1];
    BOOL fBadOld, fDifferent, fStored;

    GetDlgItemText(hDlg, IDC_OLD, szOld, sizeof(szOld));
    ConvertString(szOld);
    GetDlgItemText(hDlg, IDC_NEW, szNew, sizeof(szNew));
    GetDlgItemText(hDlg, IDC_RETYPE, szRetype, sizeof(szRetype));

    // Byte for byte: the letter case of a stored form is part of it.
    fBadOld = szStoredPW[0] && strcmp(szOld, szStoredPW) != 0;
    WipePassword(szOld, sizeof(szOld));
    if (fBadOld) {
        WipePassword(szNew, sizeof(szNew));
        WipePassword(szRetype, sizeof(szRetype));
        MessageBox(hDlg, szBadOldPW, szChangePW, MB_OK | MB_ICONHAND);
        SetDlgItemText(hDlg, IDC_NEW, "");
        SetDlgItemText(hDlg, IDC_RETYPE, "");
        SetDlgItemText(hDlg, IDC_OLD, "");
        fNewRefused = FALSE;
        SetFocus(hOld);
        return 0;
    }

    // Compared as typed, without regard to case: the stored form is upper-cased anyway.
    fDifferent = lstrcmpi(szNew, szRetype) != 0;
    WipePassword(szRetype, sizeof(szRetype));
    if (fDifferent) {
        WipePassword(szNew, sizeof(szNew));
        MessageBox(hDlg, szDifferentPW, szChangePW, MB_OK | MB_ICONHAND);
        SetDlgItemText(hDlg, IDC_NEW, "");
        SetDlgItemText(hDlg, IDC_RETYPE, "");
        fNewRefused = FALSE;
        SetFocus(hNew);
        return 0;
    }

    // Typed text that the fields refused (characters that code page 1252 cannot hold) is no
    // empty password: an empty New would take the password away.
    if (!szNew[0] && fNewRefused) {
        MessageBeep(0);
        fNewRefused = FALSE;
        SetDlgItemText(hDlg, IDC_NEW, "");
        SetDlgItemText(hDlg, IDC_RETYPE, "");
        SetFocus(hNew);
        return 0;
    }

    ConvertString(szNew);
    fStored = StoreNewPassword(hDlg, szNew);
    WipePassword(szNew, sizeof(szNew));
    if (!fStored) return 0;
    EndChangePassword(hDlg, 1);
    QuitHelp(hDlg);
    return 1;
}

BOOL DLGCHANGEPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        InitChangePassword(hDlg);
        return 0;  // the focus has been placed
    }

    if (msg == WM_COMMAND) {
        // Only characters the code page cannot hold count: a letter past the limit leaves the
        // field visibly full, and emptying it after that is the user's own choice.
        if ((wParam == IDC_NEW || wParam == IDC_RETYPE) && HIWORD(lParam) == EN_OUTSIDE_1252)
            fNewRefused = TRUE;
        // Whole 16-bit identifiers: every notification of a field runs its handler.
        switch (wParam) {
        case IDC_HELP:
            HelpRequest(hDlg);
            return 0;
        case IDOK:
            return ChangePassword(hDlg);
        case IDCANCEL:
            EndChangePassword(hDlg, 0);
            QuitHelp(hDlg);
            return 0;
        case IDC_OLD:
            OldChanged(hDlg);
            return 0;
        case IDC_NEW:
            NewChanged(hDlg);
            return 0;
        }
        return 0;
    }

    // F1, turned into the registered help message; an unregistered one (0) is no message.
    if (MyHelpMessage != 0 && msg == MyHelpMessage) {
        HelpRequest(hDlg);
        return 0;
    }
    return 0;
}

void ResetChangePassword(void) {
    hOld = hNew = hRetype = hOK = hOldLabel = hNewLabel = hRetypeLabel = 0;
    WipePassword(szStoredPW, sizeof(szStoredPW));
    fHelpStarted = FALSE;
    fNewRefused = FALSE;
}
