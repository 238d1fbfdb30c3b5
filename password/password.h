// Password protection: the scrambler that makes a password's stored form, the unlock prompt,
// and the change-password dialog.
#pragma once
#include "platform/platform.h"

void ConvertString(LPSTR s);
void Encrypt(LPSTR s);
int16_t TwiddleBits(BYTE *p, int16_t v);

int16_t fnGetPassword(HWND hWnd);
BOOL DLGGETPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGINVALIDPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGCHANGEPASSWORD(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

void ResetPassword(void);
