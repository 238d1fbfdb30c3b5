// Password protection: the scrambler that makes a password's stored form, the unlock prompt,
// and the change-password dialog.
#pragma once
#include <stddef.h>

#include "platform/platform.h"

#include "lockcore/scramble.h"

void ConvertString(LPSTR s);
// Clears a buffer that held a password or a stored form.
void WipePassword(LPSTR s, size_t n);

int16_t fnGetPassword(HWND hWnd);
// At the saver's start, after its settings are read: takes the protection flag and the stored
// form that are in force until a later read finds others.
void StartPasswordGate(void);
// Protection is on: it was when the saver started, or the flag read last says so.
BOOL PasswordInForce(void);
// How long the next entry waits after that many wrong passwords in a row, in milliseconds.
DWORD RetryWait(int16_t nFailures);
// Called when the unlock prompt has taken the right password, before the saver closes; the entry
// sets it when another process holds the screen and must hear of it.
extern void (*pfnPasswordAccepted)(void);

// The login password, checked by the process that holds the screen. Start hands it the typed
// entry (UTF-8) and returns the check's serial; Result answers LOGIN_CHECK_PENDING until the
// answer for that serial has come. The runner sets both where a holder can check; without them
// the login password can never be checked, and so never unlocks.
#define LOGIN_PASSWORD_MAX 511  // bytes of a typed login password: what PAM takes as an answer
#define LOGIN_CHECK_PENDING (-1)
#define LOGIN_CHECK_RIGHT 0
#define LOGIN_CHECK_WRONG 1
#define LOGIN_CHECK_FAILED 2
extern DWORD (*pfnLoginCheckStart)(LPCSTR szEntry);
extern int16_t (*pfnLoginCheckResult)(DWORD dwSerial);
BOOL DLGGETPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGINVALIDPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGCHANGEPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Put the subsystem's statics back as a fresh process has them (for tests).
void ResetPassword(void);
void ResetUnlock(void);
void ResetChangePassword(void);
