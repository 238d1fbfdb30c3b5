// The password scrambler: a password's stored form, as kept under "Password" in control.ini.
// A stored form is never turned back; a typed password is scrambled the same way and compared.
//
// The scramble itself lies in lockcore/scramble.cpp, which the holder of the screen links too; the
// stored form depends on it and on the upper-case mapping of AnsiUpper. Change neither, or every
// stored password stops matching.
#include <string.h>

#include "password/password.h"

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
