// The heart animation: the scheduler's shared state, the candy painter, the sayings and the wipe.
// Plain procedures over global state; the saver window procedure drives them tick by tick.
#pragma once
#include "platform/platform.h"

// Animation state, owned by the scheduler.
extern int16_t iMode;       // 0 candy mode, 1 wipe mode
extern int16_t iCount;      // ticks counted in the current phase
extern int16_t iHeartSize;  // radius of the next black outline
extern int16_t iHeartInc;   // growth per wipe tick; half the wipe pen's width
extern POINT ptHeartLoc;    // centre of the current wipe
extern RECT screen_rect;    // client rectangle of the saver window, read at creation
extern UINT wTimer;         // non-zero when the tick timer runs

// The anchor of the latest candy heart, read by the text step.
extern int16_t xPos, yPos;

// The one random generator of the program: rand's contract, 0 to 32767 per draw.
void SeedRandom(uint32_t seed);
int16_t NextRandom(void);
uint32_t RandomState(void);

LRESULT ScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define SCREENSAVERPROC ScreenSaverProc

void MoveImage(HWND hWnd);
void WriteHeartText(HDC hDC, int16_t ysz);
void InitHearts(void);
void DoBlacken(HWND hWnd);
void DrawHeart(HWND hWnd, int16_t sx, int16_t sy, int16_t radius);

// Puts the animation state back as a fresh process has it.
void ResetAnimation(void);
