// The black-heart wipe: every wipe tick draws one heart outline with a wide black pen around a
// fixed centre, each one larger than the last, until the outlines have blackened a heart.
#include <math.h>

#include "animation/hearts.h"

#define START_SIZE 5
#define MAX_GROWTH 20

void InitHearts(void) {
    int16_t w, h;

    iHeartSize = START_SIZE;
    iHeartInc = (NextRandom() % MAX_GROWTH) + 1;
    // A screen narrower or lower than 2 pixels still gets its three draws and a centre.
    w = screen_rect.right / 2;
    h = screen_rect.bottom / 2;
    ptHeartLoc.x = screen_rect.right / 4 + (NextRandom() % (w > 0 ? w : 1));
    ptHeartLoc.y = screen_rect.bottom / 4 + (NextRandom() % (h > 0 ? h : 1));
}

void DoBlacken(HWND hWnd) {
    DrawHeart(hWnd, ptHeartLoc.x, ptHeartLoc.y, iHeartSize);
    iHeartSize += iHeartInc;
}

// One half of the outline: from the notch along an arc of the lobe centred `radius` to the side
// (side -1 left, +1 right), then straight down to the tip.
static void DrawHeartHalf(HDC hDC, int16_t sx, int16_t sy, int16_t radius, int16_t side) {
    double theta;
    int16_t x, y;
    long double r;

    r = (long double)radius;
    MoveTo(hDC, sx, sy - RealToInt(r * (long double)sin(0.3)));
    // theta accumulates in double precision: 0.5, 0.6, ..., 3.9 (the next value is a hair above 4).
    for (theta = 0.5; theta < 4.0; theta += 0.1) {
        if (side < 0) {
            x = RealToInt(r * (long double)cos(theta));
        } else {
            x = RealToInt((long double)(-radius) * (long double)cos(theta));
        }
        y = RealToInt(r * (long double)sin(theta));
        LineTo(hDC, sx + x + side * radius, sy - y);
    }
    LineTo(hDC, sx, sy + 3 * radius - radius / 2);
}

void DrawHeart(HWND hWnd, int16_t sx, int16_t sy, int16_t radius) {
    HDC hDC;
    HPEN hpen, hpenOld;

    hDC = GetDC(hWnd);
    hpen = CreatePen(PS_SOLID, 2 * iHeartInc, RGB(0, 0, 0));
    hpenOld = (HPEN)SelectObject(hDC, hpen);

    DrawHeartHalf(hDC, sx, sy, radius, -1);
    DrawHeartHalf(hDC, sx, sy, radius, 1);

    SelectObject(hDC, hpenOld);
    DeleteObject(hpen);
    ReleaseDC(hWnd, hDC);
}
