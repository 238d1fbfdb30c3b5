// Password protection: the scrambler that makes a password's stored form, the unlock prompt,
// and the change-password dialog.
#pragma once
#include <stddef.h>

#include "platform/platform.h"

// Mixed into the first byte of each scrambling pass. Every stored form in every control.ini
// depends on this value: it must never change.
#define CHAIN_START_BYTE 0x6B

// Passwords are at most this many characters; their buffers hold one more for the terminator.
#define PASSWORD_MAX 20

void ConvertString(LPSTR s);
void Encrypt(LPSTR s);
int16_t TwiddleBits(BYTE *p, int16_t v);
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
BOOL DLGGETPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGINVALIDPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGCHANGEPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Put the subsystem's statics back as a fresh process has them (for tests).
void ResetPassword(void);
void ResetUnlock(void);
void ResetChangePassword(void);
