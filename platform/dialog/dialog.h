// Modal dialogs from templates, their controls, message boxes and the help engine.
// DialogBox runs a nested loop that keeps dispatching every window's messages until EndDialog.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_DIALOG
#error "a lower layer of the stand-in includes the dialog manager"
#endif
#include "platform/types.h"

int16_t DialogBox(HINSTANCE hInstance, uint16_t templateId, HWND hWndOwner, DLGPROC lpDialogFunc);
void EndDialog(HWND hDlg, int16_t nResult);
HWND GetDlgItem(HWND hDlg, int16_t nIDDlgItem);
void SetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPCSTR lpString);
int16_t GetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPSTR lpString, int16_t nMaxCount);
void SetDlgItemInt(HWND hDlg, int16_t nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int16_t nIDDlgItem, BOOL *lpTranslated, BOOL bSigned);
LRESULT SendDlgItemMessage(HWND hDlg, int16_t nIDDlgItem, UINT msg, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND hDlg, int16_t nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int16_t nIDButton);
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
int16_t MessageBox(HWND hWndOwner, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
BOOL WinHelp(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, DWORD dwData);
