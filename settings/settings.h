// The saver's settings in memory, the names of its file, sections and keys, and its texts.
// GetIniEntries loads the strings, GetIniSettings the settings of the saver's section.
#pragma once
#include "platform/platform.h"

extern UINT wElapse;
extern BOOL bShowPers;
extern BOOL bBlacken;
extern char szPersText1[50], szPersText2[50], szPersText3[50];
extern BOOL bPassword;
// With protection on, the unlock prompt checks the login password instead of the stored one.
extern BOOL bLoginPassword;

extern char szIsPassword[22];
extern char szIniFile[13];
extern char szScreenSaver[22];
extern char szPassword[16];
extern char szDifferentPW[255];
extern char szChangePW[30];
extern char szBadOldPW[255];
extern char szHelpFile[13];
extern char szNoHelpMemory[255];

extern const char szSpeedName[], szShowPink[], szBlacken[];
extern const char szPersTextTag1[], szPersTextTag2[], szPersTextTag3[];
extern const char szLoginPassword[];  // "UseLoginPassword"

void GetIniEntries(void);
void GetIniSettings(void);
// Returns the write's result, so that the dialog can report a failure.
BOOL WriteProfileInt(LPCSTR szSection, LPCSTR szKey, int16_t i);

// A write of the file failed: a stop box over the dialog, captioned szCaption, with szFormat
// filled with the file and the reason (two %s). The texts for the two dialogs that write:
extern const char szSettingsNotSaved[], szPasswordNotSaved[];
void ShowWriteFailure(HWND hDlg, LPCSTR szFormat, LPCSTR szCaption);

// The configuration dialog.
int16_t DoConfigureDialog(HINSTANCE hInst, BOOL fOwned);
BOOL RegisterDialogClasses(HINSTANCE hInst);
BOOL ScreenSaverConfigureDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
#define SCREENSAVERCONFIGUREDIALOG ScreenSaverConfigureDialog
// Forgets the dialog's remembered handles and help state, as a fresh process has them.
void ResetConfigDialog(void);

// Set by the xscreensaver module: called at the end of GetIniSettings to override for one run.
extern void (*pfnSettingsOverride)(void);

void ResetSettings(void);
