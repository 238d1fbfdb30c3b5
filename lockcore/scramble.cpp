// The scramble proper: the accepted set, the guarded step and the two passes; plain C library
// only. The stored form depends on everything here: change none of it.
#include "lockcore/scramble.h"

#include <string.h>

// Whether TwiddleBits may store the byte: no control characters, no blank, none of the
// characters that delimit keys and sections in the file ('=', '[', ']'), and not 0x7F-0x90 or
// 0x93-0x9F. 189 of the 256 values.
static int InAcceptedSet(uint8_t b) {
    if (b <= 0x20) return 0;
    if (b == '=' || b == '[' || b == ']') return 0;
    if (b >= 0x7F && b <= 0x90) return 0;
    if (b >= 0x93 && b <= 0x9F) return 0;
    return 1;
}

// One guarded step: the exclusive-or is kept only when it lands in the accepted set.
int16_t TwiddleBits(uint8_t *p, int16_t v) {
    uint8_t t = (uint8_t)(*p ^ (v & 0xFF));

    if (!InAcceptedSet(t)) return 0;
    *p = t;
    return 1;
}

// Two passes in opposite directions, so that every character reaches every byte through the
// chain of predecessors. The first position of each pass has no predecessor and takes the chain
// start byte instead.
void Encrypt(char *s) {
    uint8_t *p = (uint8_t *)s;
    size_t n = strlen(s);
    // The length takes part as the 16-bit length of the string functions.
    int16_t L = n > 32767 ? 32767 : (int16_t)n;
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

// The upper-case mapping of code page 1252, AnsiUpper's and every name match's too. Stored
// passwords are upper-cased with it before they are scrambled, so it must never change,
// whatever the locale:
//   0x61-0x7A (a-z)                 -> 0x41-0x5A (A-Z)
//   0xE0-0xFE except 0xF7 (a-grave .. thorn; 0xF7 is the division sign)
//                                   -> 0xC0-0xDE (minus 0x20)
//   0x9A s-caron     -> 0x8A S-caron
//   0x9C oe          -> 0x8C OE
//   0x9E z-caron     -> 0x8E Z-caron
//   0xFF y-diaeresis -> 0x9F Y-diaeresis
// Every other byte maps to itself; among them 0xB5 (micro sign) and 0xDF (sharp s), whose
// upper-case forms lie outside the code page.
uint8_t ScrambleUpperChar(uint8_t c) {
    if (c >= 'a' && c <= 'z') return (uint8_t)(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return (uint8_t)(c - 0x20);
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

void ScrambleStoredForm(char *s) {
    for (char *q = s; *q; ++q) *q = (char)ScrambleUpperChar((uint8_t)*q);
    Encrypt(s);
}
