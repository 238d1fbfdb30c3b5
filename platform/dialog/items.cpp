// The controls of a dialog by id: their window, text, number and check state.
// Numbers follow the historic rules: blanks, an optional '-', digits, nothing else, in range.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dialog/dialog_internal.h"

using namespace plat;

// Only direct children are searched, and the first in list order wins if ids repeat. The cast to
// WORD lets ids above 32767 match: -1 finds the child whose id is 0xFFFF.
HWND GetDlgItem(HWND hDlg, int16_t nIDDlgItem) {
    Window *w = find_window(hDlg);
    if (!w) return 0;
    WORD id = static_cast<WORD>(nIDDlgItem);
    for (HWND h : w->children)
        if (Window *c = find_window(h); c && c->id == id) return h;
    return 0;
}

void SetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPCSTR lpString) {
    if (HWND h = GetDlgItem(hDlg, nIDDlgItem)) SetWindowText(h, lpString);
}

// A missing control leaves an empty string in the buffer; a null buffer or a count of 0 or less
// returns before anything is written.
int16_t GetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPSTR lpString, int16_t nMaxCount) {
    if (!lpString || nMaxCount <= 0) return 0;
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    if (!h) {
        lpString[0] = 0;
        return 0;
    }
    return GetWindowText(h, lpString, nMaxCount);
}

// The low 16 bits are what gets shown: 0xFFFF becomes "-1" when signed and "65535" when not.
void SetDlgItemInt(HWND hDlg, int16_t nIDDlgItem, UINT uValue, BOOL bSigned) {
    std::string s = bSigned ? std::to_string(static_cast<int16_t>(uValue))
                            : std::to_string(static_cast<WORD>(uValue));
    SetDlgItemText(hDlg, nIDDlgItem, s.c_str());
}

UINT GetDlgItemInt(HWND hDlg, int16_t nIDDlgItem, BOOL *lpTranslated, BOOL bSigned) {
    // Cleared first so that each early return reports failure; a bare 0 could also be a real
    // value.
    if (lpTranslated) *lpTranslated = FALSE;
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    Window *w = find_window(h);
    if (!w) return 0;
    const std::string &t = w->text;
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (bSigned && i < t.size() && t[i] == '-') {
        negative = true;
        ++i;
    }
    // Empty text, blanks alone or a lone "-" hold no number.
    if (i == t.size()) return 0;
    long value = 0;
    const long limit = bSigned ? (negative ? 32768 : 32767) : 65535;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        value = value * 10 + (t[i] - '0');
        // Testing after each digit keeps value from overflowing on long input: it never passes
        // 655359 before this return.
        if (value > limit) return 0;
    }
    if (lpTranslated) *lpTranslated = TRUE;
    // A negative result comes back as its 16-bit pattern, so "-1" gives 65535.
    return static_cast<UINT>(static_cast<WORD>(negative ? -value : value));
}

LRESULT SendDlgItemMessage(HWND hDlg, int16_t nIDDlgItem, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    // A missing control answers 0, which IsDlgButtonChecked passes on as if the button were
    // unchecked.
    return h ? SendMessage(h, msg, wParam, lParam) : 0;
}

void CheckDlgButton(HWND hDlg, int16_t nIDButton, UINT uCheck) {
    SendDlgItemMessage(hDlg, nIDButton, BM_SETCHECK, static_cast<WPARAM>(uCheck), 0);
}

UINT IsDlgButtonChecked(HWND hDlg, int16_t nIDButton) {
    return static_cast<UINT>(SendDlgItemMessage(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}
