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
BOOL DLGGETPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGINVALIDPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGCHANGEPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Put the subsystem's statics back as a fresh process has them (for tests).
void ResetPassword(void);
void ResetUnlock(void);
void ResetChangePassword(void);
