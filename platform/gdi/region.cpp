// Regions: polygons filled by the winding or the alternate rule, and rectangles.
// Painting a region fills it without touching the DC's clipping.
#include <vector>

#include "platform/gdi/gdi_internal.h"

using namespace plat::gdi;

// Keeps regions as point lists with a fill rule in the handle table, and paints them through
// fill_polygon. FillRgn takes its brush by handle, while PaintRgn uses the one selected into the
// DC. Creation returns 0 when the table is full.
HRGN CreatePolygonRgn(const POINT *lppt, int16_t cPoints, int16_t fnPolyFillMode) {
    HRGN h = 0;
    if (lppt && cPoints > 0) {
        // The buffer may come from a deleted region, which saves an allocation. The points are
        // copied, so the caller's array need not outlive the call. A mode other than WINDING is
        // stored as ALTERNATE.
        Region r{take_point_buffer(), fnPolyFillMode == WINDING ? WINDING : ALTERNATE};
        r.points.assign(lppt, lppt + cPoints);
        h = add_object(std::move(r));
        if (recording())
            record(Record{"CreatePolygonRgn",
                          h,
                          std::vector<POINT>(lppt, lppt + cPoints),
                          {fnPolyFillMode},
                          {},
                          h});
    }
    return h;
}

HRGN CreateRectRgn(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // The corners go round in order, so the rectangle fills as an ordinary polygon.
    Region r{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}, WINDING};
    HRGN h = add_object(std::move(r));
    if (recording()) record(Record{"CreateRectRgn", h, {}, {left, top, right, bottom}, {}, h});
    return h;
}

BOOL FillRgn(HDC hDC, HRGN hRgn, HBRUSH hBrush) {
    Dc *dc = find<Dc>(hDC);
    const Region *r = find<Region>(hRgn);
    const Brush *b = find<Brush>(hBrush);
    if (recording()) record(Record{"FillRgn", hDC, {}, {hRgn, hBrush}, {}, dc && r && b});
    if (!dc || !r || !b) return FALSE;
    // A hollow brush paints nothing and still counts as success.
    if (!b->hollow)
        fill_polygon(*dc, r->points.data(), static_cast<int>(r->points.size()), r->fill_mode,
                     b->color);
    return TRUE;
}

BOOL PaintRgn(HDC hDC, HRGN hRgn) {
    Dc *dc = find<Dc>(hDC);
    const Region *r = find<Region>(hRgn);
    if (recording()) record(Record{"PaintRgn", hDC, {}, {hRgn, dc ? dc->brush : 0}, {}, dc && r});
    if (!dc || !r) return FALSE;
    // If the DC's handle names no brush, this is a hollow one, and nothing is painted.
    const Brush &b = selected_brush(*dc);
    if (!b.hollow)
        fill_polygon(*dc, r->points.data(), static_cast<int>(r->points.size()), r->fill_mode,
                     b.color);
    return TRUE;
}
