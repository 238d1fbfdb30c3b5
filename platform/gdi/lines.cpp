// Lines and outlined shapes: MoveTo/LineTo from the current position, Polyline, Polygon and
// Rectangle, all with the DC's selected pen (and brush for the closed shapes).
#include <utility>
#include <vector>

#include "platform/gdi/gdi_internal.h"

using namespace plat::gdi;

// Carries out the line and shape calls by looking up the DC and handing points, with its selected
// pen or brush, to the shared strokes and fills. MoveTo and LineTo work through the DC's current
// position, which the other shapes neither read nor move. An unknown DC draws nothing.
DWORD MoveTo(HDC hDC, int16_t x, int16_t y) {
    Dc *dc = find<Dc>(hDC);
    if (recording()) record(Record{"MoveTo", hDC, {POINT{x, y}}, {}, {}, 0});
    if (!dc) return 0;
    POINT old = dc->pos;
    dc->pos = POINT{x, y};
    return MAKELONG(old.x, old.y);
}

BOOL LineTo(HDC hDC, int16_t x, int16_t y) {
    Dc *dc = find<Dc>(hDC);
    if (recording()) record(Record{"LineTo", hDC, {POINT{x, y}}, {}, {}, dc ? 1 : 0});
    if (!dc) return FALSE;
    POINT seg[2] = {dc->pos, POINT{x, y}};
    stroke_polyline(*dc, seg, 2, selected_pen(*dc));
    // The position moves even if a null pen drew nothing. A one-pixel horizontal or vertical line
    // leaves its end pixel unlit, and the next LineTo starts there.
    dc->pos = seg[1];
    return TRUE;
}

BOOL Polyline(HDC hDC, const POINT *lppt, int16_t cPoints) {
    Dc *dc = find<Dc>(hDC);
    if (recording() && lppt && cPoints > 0)
        record(
            Record{"Polyline", hDC, std::vector<POINT>(lppt, lppt + cPoints), {}, {}, dc ? 1 : 0});
    if (!dc || !lppt || cPoints < 2) return FALSE;
    stroke_polyline(*dc, lppt, cPoints, selected_pen(*dc));
    return TRUE;
}

BOOL Polygon(HDC hDC, const POINT *lppt, int16_t cPoints) {
    Dc *dc = find<Dc>(hDC);
    if (recording() && lppt && cPoints > 0)
        record(
            Record{"Polygon", hDC, std::vector<POINT>(lppt, lppt + cPoints), {}, {}, dc ? 1 : 0});
    if (!dc || !lppt || cPoints < 2) return FALSE;
    const Brush &b = selected_brush(*dc);
    // The fill goes first so that the outline covers its edge. Two points get past the check
    // above, but fill_polygon needs three, so they are only stroked.
    if (!b.hollow) fill_polygon(*dc, lppt, cPoints, ALTERNATE, b.color);
    stroke_polyline(*dc, lppt, cPoints, selected_pen(*dc), true);
    return TRUE;
}

BOOL Rectangle(HDC hDC, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    Dc *dc = find<Dc>(hDC);
    if (!dc) return FALSE;
    // From here on, right and bottom are exclusive, one past the last pixel.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const Pen &pen = selected_pen(*dc);
    const Brush &b = selected_brush(*dc);
    if (pen.style == PS_NULL) {
        // Without a pen the filled area is one pixel smaller on the right and at the bottom.
        if (!b.hollow) fill_rect(*dc, left, top, right - 1, bottom - 1, b.color);
        return TRUE;
    }
    if (!b.hollow) fill_rect(*dc, left, top, right, bottom, b.color);
    // CreatePen can store width 0, which draws as one pixel here. For (0, 0, 10, 10) the four bars
    // light rows and columns 0 and 9.
    if (pen.width <= 1) {
        fill_rect(*dc, left, top, right, top + 1, pen.color);
        fill_rect(*dc, left, bottom - 1, right, bottom, pen.color);
        fill_rect(*dc, left, top, left + 1, bottom, pen.color);
        fill_rect(*dc, right - 1, top, right, bottom, pen.color);
    } else {
        // The path runs through the edge pixels, hence the minus one, and a wide pen spreads to
        // both sides: with width 3, a right of 10 lights columns 8 to 10.
        POINT corners[4] = {{left, top},
                            {static_cast<int16_t>(right - 1), top},
                            {static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1)},
                            {left, static_cast<int16_t>(bottom - 1)}};
        stroke_polyline(*dc, corners, 4, pen, true);
    }
    return TRUE;
}
