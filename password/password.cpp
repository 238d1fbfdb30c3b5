// The password scrambler: a password's stored form, as kept under "Password" in control.ini.
// A stored form is never turned back; a typed password is scrambled the same way and compared.
//
// The stored form depends on everything below: the upper-case mapping of AnsiUpper, the accepted
// set, the order of the steps and the chain start byte. Change none of them, or every stored
// password stops matching.
#include <string.h>

#include "password/password.h"

// Whether TwiddleBits may store the byte: no control characters, no blank, none of the
// characters that delimit keys and sections in the file ('=', '[', ']'), and not 0x7F-0x90 or
// 0x93-0x9F. 189 of the 256 values.
static BOOL InAcceptedSet(BYTE b) {
    if (b <= 0x20) return FALSE;
    if (b == '=' || b == '[' || b == ']') return FALSE;
    if (b >= 0x7F && b <= 0x90) return FALSE;
    if (b >= 0x93 && b <= 0x9F) return FALSE;
    return TRUE;
}

// One guarded step: the exclusive-or is kept only when it lands in the accepted set.
int16_t TwiddleBits(BYTE *p, int16_t v) {
    BYTE t = (BYTE)(*p ^ (v & 0xFF));

    if (!InAcceptedSet(t)) return 0;
    *p = t;
    return 1;
}

// Two passes in opposite directions, so that every character reaches every byte through the
// chain of predecessors. The first position of each pass has no predecessor and takes the chain
// start byte instead.
void Encrypt(LPSTR s) {
    BYTE *p = (BYTE *)s;
    int16_t L = lstrlen(s);
    int16_t i;

    if (L == 0) return;

    TwiddleBits(&p[0], L);
    TwiddleBits(&p[0], CHAIN_START_BYTE);
    for (i = 1; i < L; i++) {
        TwiddleBits(&p[i], L);
        TwiddleBits(&p[i], i);
        TwiddleBits(&p[i], p[i - 1]);
    }

    if (L < 2) return;

    TwiddleBits(&p[L - 1], L);
    TwiddleBits(&p[L - 1], CHAIN_START_BYTE);
    for (i = (int16_t)(L - 2); i >= 0; i--) {
        TwiddleBits(&p[i], L);
        TwiddleBits(&p[i], i);
        TwiddleBits(&p[i], p[i + 1]);
    }
}

// Upper-casing first makes the stored form blind to the case in which the password is typed.
void ConvertString(LPSTR s) {
    AnsiUpper(s);
    Encrypt(s);
}

// Password buffers are cleared in a way the compiler may not drop as a dead store.
void WipePassword(LPSTR s, size_t n) { explicit_bzero(s, n); }

void ResetPassword(void) {
    ResetUnlock();
    ResetChangePassword();
}
