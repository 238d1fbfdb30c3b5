// The program's one random generator, with the contract of the classic rand and srand:
// state = state * 214013 + 2531011 (mod 2^32), and a draw is bits 16 to 30 of the new state.
#include "animation/animation.h"

static uint32_t randState = 1;

void SeedRandom(uint32_t seed) { randState = seed; }

int16_t NextRandom(void) {
    randState = randState * 214013u + 2531011u;
    return (int16_t)((randState >> 16) & 0x7FFF);
}

uint32_t RandomState(void) { return randState; }
