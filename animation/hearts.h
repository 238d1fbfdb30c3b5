// The hearts' tables and point arithmetic, shared by the candy painter, the sayings and the wipe.
// Coordinates are worked out in extended precision and truncated toward zero.
#pragma once
#include "animation/animation.h"

// Colour pairs of the candy hearts: body colour, then edge colour.
extern const COLORREF heart_colors[6][2];
// The body outline, 39 points {ax, ay}: x = xPos + ax * xsz, y = yPos + ay * ysz.
extern const double heart_outline[39][2];
// The band, 35 points {ax, ay, stretched}: a stretched point's y offset is (ysz * ay) * depth.
extern const double heart_band[35][3];
// The band's stretch factor, held in single precision.
extern const float depth;

// The sayings: 87 entries and an empty one, lines separated by '\n'.
extern const char szSaying[88][10];

#define HEART_BODY_POINTS 39
#define HEART_BAND_POINTS 35

// A real truncated toward zero and kept as a 16-bit integer.
int16_t RealToInt(long double v);

// The 39 body points and the 35 band points of a heart anchored at (x, y).
void ComputeBodyPoints(POINT *apts, int16_t x, int16_t y, int16_t xsz, int16_t ysz);
void ComputeBandPoints(POINT *apts, int16_t x, int16_t y, int16_t xsz, int16_t ysz);
