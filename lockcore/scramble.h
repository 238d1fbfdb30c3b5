// The pure scramble of a password into its stored form and the upper-case map it starts with,
// with no dependency beyond the C library: the holder and the program check passwords alike.
#pragma once
#include <stdint.h>

// Mixed into the first byte of each scrambling pass. Every stored form in every control.ini
// depends on this value: it must never change.
#define CHAIN_START_BYTE 0x6B

// Passwords are at most this many characters; their buffers hold one more for the terminator.
#define PASSWORD_MAX 20

void Encrypt(char *s);
int16_t TwiddleBits(uint8_t *p, int16_t v);
// The upper-case form of a code page 1252 byte, the mapping that AnsiUpper applies.
uint8_t ScrambleUpperChar(uint8_t c);
// Upper-cases with that mapping and scrambles: the stored form, as ConvertString makes it.
void ScrambleStoredForm(char *s);
