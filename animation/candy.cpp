// The candy-heart painter: one heart per candy tick at a random place, drawn over the screen in
// four layers (body, outline, text, band). A personalised heart is twice the size and all pink.
#include "animation/hearts.h"
#include "settings/settings.h"

int16_t xPos, yPos;

const COLORREF heart_colors[6][2] = {
    {0x000000FF, 0x00000080},  // red, dark red
    {0x0000FFFF, 0x00008080},  // yellow, olive
    {0x00FFFFFF, 0x00C0C0C0},  // white, light grey
    {0x0000FF00, 0x00008000},  // green, dark green
    {0x00FFFF00, 0x00FF0000},  // cyan, blue
    {0x00FF00FF, 0x00000080},  // magenta, dark red
};

// From the notch over the left lobe, down to the tip, up the right side and back to the notch.
const double heart_outline[39][2] = {
    {0, 0},        {-0.1, -0.15}, {-0.2, -0.2}, {-0.3, -0.23}, {-0.4, -0.27}, {-0.5, -0.3},
    {-0.6, -0.27}, {-0.7, -0.23}, {-0.8, -0.2}, {-1, 0},       {-1, 0.1},     {-0.98, 0.2},
    {-0.95, 0.3},  {-0.91, 0.4},  {-0.85, 0.5}, {-0.78, 0.6},  {-0.65, 0.7},  {-0.5, 0.8},
    {-0.35, 0.9},  {0, 1},        {0.35, 0.9},  {0.5, 0.8},    {0.65, 0.7},   {0.78, 0.6},
    {0.85, 0.5},   {0.91, 0.4},   {0.95, 0.3},  {0.98, 0.2},   {1, 0.1},      {1, 0},
    {0.8, -0.2},   {0.7, -0.23},  {0.6, -0.27}, {0.5, -0.3},   {0.4, -0.27},  {0.3, -0.23},
    {0.2, -0.2},   {0.1, -0.15},  {0, 0},
};

// The upper edge is the lower half of the outline, left to right; the lower edge comes back
// right to left with its offsets stretched; the last point closes the band.
const double heart_band[35][3] = {
    {-1, 0.1, 0},    {-0.95, 0.3, 0}, {-0.91, 0.4, 0}, {-0.85, 0.5, 0}, {-0.78, 0.6, 0},
    {-0.65, 0.7, 0}, {-0.5, 0.8, 0},  {-0.35, 0.9, 0}, {0, 1, 0},       {0.35, 0.9, 0},
    {0.5, 0.8, 0},   {0.65, 0.7, 0},  {0.78, 0.6, 0},  {0.85, 0.5, 0},  {0.91, 0.4, 0},
    {0.95, 0.3, 0},  {1, 0.1, 0},     {1, 0.1, 1},     {0.95, 0.3, 1},  {0.91, 0.4, 1},
    {0.85, 0.5, 1},  {0.78, 0.6, 1},  {0.65, 0.7, 1},  {0.5, 0.8, 1},   {0.35, 0.9, 1},
    {0, 1, 1},       {-0.35, 0.9, 1}, {-0.5, 0.8, 1},  {-0.65, 0.7, 1}, {-0.78, 0.6, 1},
    {-0.85, 0.5, 1}, {-0.91, 0.4, 1}, {-0.95, 0.3, 1}, {-1, 0.1, 1},    {-1, 0.1, 0},
};

const float depth = 1.3f;

#define PINK 0x00FF80FF

int16_t RealToInt(long double v) { return (int16_t)(long)v; }

void ComputeBodyPoints(POINT *apts, int16_t x, int16_t y, int16_t xsz, int16_t ysz) {
    int16_t i;

    for (i = 0; i < HEART_BODY_POINTS; i++) {
        apts[i].x = RealToInt((long double)x + (long double)heart_outline[i][0] * (long double)xsz);
        apts[i].y = RealToInt((long double)y + (long double)heart_outline[i][1] * (long double)ysz);
    }
}

void ComputeBandPoints(POINT *apts, int16_t x, int16_t y, int16_t xsz, int16_t ysz) {
    int16_t i;
    long double dy;

    for (i = 0; i < HEART_BAND_POINTS; i++) {
        apts[i].x = RealToInt((long double)x + (long double)heart_band[i][0] * (long double)xsz);
        // The stretched offset is (ysz * c) * depth, in that order.
        dy = (long double)ysz * (long double)heart_band[i][1];
        if (heart_band[i][2] != 0) dy = dy * (long double)depth;
        apts[i].y = RealToInt((long double)y + dy);
    }
}

// Fills a polygon of the painter's points with a solid colour by the winding rule.
static void FillHeartPart(HDC hDC, const POINT *apts, int16_t cPoints, COLORREF color) {
    HBRUSH hbr, hbrOld;
    HRGN hrgn;

    hbr = CreateSolidBrush(color);
    hbrOld = (HBRUSH)SelectObject(hDC, hbr);
    hrgn = CreatePolygonRgn(apts, cPoints, WINDING);
    PaintRgn(hDC, hrgn);
    DeleteObject(hrgn);
    SelectObject(hDC, hbrOld);
    DeleteObject(hbr);
}

void MoveImage(HWND hWnd) {
    HDC hDC;
    HPEN hpen, hpenOld;
    int16_t xsz, ysz;
    int16_t clrref;
    COLORREF color0, color1;
    POINT apts[50];

    hDC = GetDC(hWnd);

    // A window without area has no place for a heart.
    if (screen_rect.right <= 0 || screen_rect.bottom <= 0) {
        ReleaseDC(hWnd, hDC);
        return;
    }
    xPos = NextRandom() % screen_rect.right;
    yPos = NextRandom() % screen_rect.bottom;

    // The third draw is made on every tick, whether or not personalised hearts are on.
    if ((NextRandom() % 10 == 0) && (bShowPers & 1)) {
        xsz = 50;
        ysz = 70;
        color0 = color1 = PINK;
    } else {
        xsz = 25;
        ysz = 35;
        clrref = NextRandom() % 6;
        color0 = heart_colors[clrref][0];
        color1 = heart_colors[clrref][1];
    }

    ComputeBodyPoints(apts, xPos, yPos, xsz, ysz);
    FillHeartPart(hDC, apts, HEART_BODY_POINTS, color0);

    // The outline is closed: its last point is its first.
    hpen = CreatePen(PS_SOLID, 2, color1);
    hpenOld = (HPEN)SelectObject(hDC, hpen);
    Polyline(hDC, apts, HEART_BODY_POINTS);
    SelectObject(hDC, hpenOld);
    DeleteObject(hpen);

    WriteHeartText(hDC, ysz);

    ComputeBandPoints(apts, xPos, yPos, xsz, ysz);
    FillHeartPart(hDC, apts, HEART_BAND_POINTS, color1);

    ReleaseDC(hWnd, hDC);
}
