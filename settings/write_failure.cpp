// The message box that says a write of control.ini failed: what was not saved, the file, and
// the system's reason. The dialog that tried stays open, so the user can try again or cancel.
#include "host/skeleton.h"
#include "settings/settings.h"

const char szSettingsNotSaved[] =
    "The settings could not be saved in\n%s:\n%s.\n\nCheck the file and its folder, and then try "
    "again.";
const char szPasswordNotSaved[] =
    "The new password could not be saved in\n%s:\n%s.\n\nThe password has not been changed.";

void ShowWriteFailure(HWND hDlg, LPCSTR szFormat, LPCSTR szCaption) {
    char szPath[512], szReason[128];
    char achText[1024];

    GetProfileWriteError(szPath, sizeof(szPath), szReason, sizeof(szReason));
    wsprintf(achText, szFormat, (LPCSTR)szPath, (LPCSTR)szReason);
    MessageBox(hDlg, achText, szCaption, MB_OK | MB_ICONHAND);
}
