// Pens and brushes, and the strokes and fills that every shape is made of.
// No antialiasing: a one-pixel pen lights its start pixel and not its end; wide pens are round.
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace plat::gdi {

const Pen &selected_pen(const Dc &dc) {
    static const Pen none{PS_NULL, 1, 0};
    const Pen *p = find<Pen>(dc.pen);
    return p ? *p : none;
}

const Brush &selected_brush(const Dc &dc) {
    static const Brush none{0, true};
    const Brush *b = find<Brush>(dc.brush);
    return b ? *b : none;
}

void fill_rect(Dc &dc, int16_t left, int16_t top, int16_t right, int16_t bottom, COLORREF c) {
    if (!dc.surface || right <= left || bottom <= top) return;
    cairo_t *cr = cairo_of(dc);
    set_source(dc, c);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    touch(dc, left, top, right, bottom);
}

namespace {

struct Bounds {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    void add(const POINT &p) {
        x0 = std::min<double>(x0, p.x), y0 = std::min<double>(y0, p.y);
        x1 = std::max<double>(x1, p.x), y1 = std::max<double>(y1, p.y);
    }
};

// The classic one-pixel line: straight lines are exact pixel runs without their last pixel;
// slanted ones go through the pixel centres and are close to that.
void thin_segment(Dc &dc, POINT a, POINT b, COLORREF c) {
    if (a.y == b.y) {
        if (a.x < b.x)
            fill_rect(dc, a.x, a.y, b.x, a.y + 1, c);
        else if (a.x > b.x)
            fill_rect(dc, b.x + 1, a.y, a.x + 1, a.y + 1, c);
        return;
    }
    if (a.x == b.x) {
        if (a.y < b.y)
            fill_rect(dc, a.x, a.y, a.x + 1, b.y, c);
        else
            fill_rect(dc, a.x, b.y + 1, a.x + 1, a.y + 1, c);
        return;
    }
    cairo_t *cr = cairo_of(dc);
    set_source(dc, c);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
    cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
    cairo_stroke(cr);
    touch(dc, std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 2,
          std::max(a.y, b.y) + 2);
}

struct PolygonPath {
    const POINT *pts;
    int n;
    int16_t fill_mode;
};

void fill_path(cairo_t *cr, const void *ctx) {
    const auto &p = *static_cast<const PolygonPath *>(ctx);
    cairo_new_path(cr);
    for (int i = 0; i < p.n; ++i) {
        if (i == 0)
            cairo_move_to(cr, p.pts[i].x, p.pts[i].y);
        else
            cairo_line_to(cr, p.pts[i].x, p.pts[i].y);
    }
    cairo_close_path(cr);
    cairo_set_fill_rule(
        cr, p.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
}

struct StrokePath {
    const POINT *pts;
    int n;
    int width;
    bool closed;
};

// An odd width centred on a pixel centre and an even one on a pixel edge both cover whole
// pixels, so the stroke is exactly `width` pixels across. The quarter pixel more reach is
// below what adds a pixel to a straight line, but it closes the pinholes that rounding
// leaves between slanted lines drawn one pixel apart (the wipe's rings).
void stroke_path(cairo_t *cr, const void *ctx) {
    const auto &p = *static_cast<const StrokePath *>(ctx);
    double off = (p.width % 2) ? 0.5 : 0.0;
    double reach = p.width + 0.5;
    cairo_new_path(cr);
    for (int i = 0; i < p.n; ++i) {
        if (i == 0)
            cairo_move_to(cr, p.pts[i].x + off, p.pts[i].y + off);
        else
            cairo_line_to(cr, p.pts[i].x + off, p.pts[i].y + off);
    }
    if (p.closed) cairo_close_path(cr);
    cairo_set_line_width(cr, reach);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The key of a shape of points: its kind and parameter, then the points less the first.
ShapeKey points_key(int32_t kind, int32_t param, const POINT *pts, int n, const Bounds &b,
                    double reach) {
    std::vector<int32_t> &key = shape_key_scratch();
    key.clear();
    key.push_back(kind);
    key.push_back(param);
    for (int i = 0; i < n; ++i)
        key.push_back(static_cast<int32_t>(static_cast<uint32_t>(pts[i].x - pts[0].x) << 16 |
                                           static_cast<uint16_t>(pts[i].y - pts[0].y)));
    ShapeKey k;
    k.key = &key;
    k.anchor_x = pts[0].x;
    k.anchor_y = pts[0].y;
    k.x0 = static_cast<int>(std::floor(b.x0 - reach)) - 1;
    k.y0 = static_cast<int>(std::floor(b.y0 - reach)) - 1;
    k.x1 = static_cast<int>(std::ceil(b.x1 + reach)) + 2;
    k.y1 = static_cast<int>(std::ceil(b.y1 + reach)) + 2;
    return k;
}

}  // namespace

void fill_polygon(Dc &dc, const POINT *pts, int n, int16_t fill_mode, COLORREF c) {
    if (!dc.surface || n < 3) return;
    Bounds b;
    for (int i = 0; i < n; ++i) b.add(pts[i]);
    PolygonPath path{pts, n, fill_mode};
    ShapeKey k = points_key(fill_mode == WINDING ? 1 : 2, 0, pts, n, b, 0);
    k.draw_fn = fill_path;
    k.ctx = &path;
    if (!draw_cached(dc, k, c)) {
        cairo_t *cr = cairo_of(dc);
        set_source(dc, c);
        fill_path(cr, &path);
    }
    touch(dc, b.x0, b.y0, b.x1 + 1, b.y1 + 1);
}

void stroke_polyline(Dc &dc, const POINT *pts, int n, const Pen &pen, bool closed) {
    if (!dc.surface || n < 2 || pen.style == PS_NULL) return;
    int width = std::max<int>(1, pen.width);
    if (width == 1) {
        for (int i = 0; i + 1 < n; ++i) thin_segment(dc, pts[i], pts[i + 1], pen.color);
        if (closed) thin_segment(dc, pts[n - 1], pts[0], pen.color);
        return;
    }
    // A single segment (the wipe's lines) seldom comes again the same: it is outlined and
    // filled on the spot, without cairo's general stroker and rasterizer, and marks as changed
    // only the pixels that were not its colour already.
    if (n == 2 && !closed && draw_round_segment(dc, pts[0], pts[1], width, pen.color)) return;
    Bounds b;
    for (int i = 0; i < n; ++i) b.add(pts[i]);
    StrokePath path{pts, n, width, closed};
    ShapeKey k = points_key(closed ? 4 : 3, width, pts, n, b, width + 1.0);
    k.draw_fn = stroke_path;
    k.ctx = &path;
    if (n < 3 || !draw_cached(dc, k, pen.color)) {
        cairo_t *cr = cairo_of(dc);
        set_source(dc, pen.color);
        stroke_path(cr, &path);
    }
    double r = width / 2.0 + 1;
    touch(dc, b.x0 - r, b.y0 - r, b.x1 + r + 1, b.y1 + r + 1);
}

}  // namespace plat::gdi

using namespace plat::gdi;

HPEN CreatePen(int16_t fnPenStyle, int16_t nWidth, COLORREF crColor) {
    // Only solid and invisible pens are drawn; other styles are drawn solid.
    Pen p{static_cast<int16_t>(fnPenStyle == PS_NULL ? int16_t{PS_NULL} : int16_t{PS_SOLID}),
          std::max<int16_t>(nWidth, 0), static_cast<COLORREF>(crColor & 0xFFFFFF)};
    HPEN h = add_object(p);
    if (recording())
        record(
            Record{"CreatePen", h, {}, {fnPenStyle, nWidth, static_cast<int32_t>(crColor)}, {}, h});
    return h;
}

HBRUSH CreateSolidBrush(COLORREF crColor) {
    HBRUSH h = add_object(Brush{static_cast<COLORREF>(crColor & 0xFFFFFF), false});
    if (recording())
        record(Record{"CreateSolidBrush", h, {}, {static_cast<int32_t>(crColor)}, {}, h});
    return h;
}

int16_t FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr) {
    Dc *dc = find<Dc>(hDC);
    const Brush *b = find<Brush>(hbr);
    if (!dc || !lprc || !b) return 0;
    if (!b->hollow) fill_rect(*dc, lprc->left, lprc->top, lprc->right, lprc->bottom, b->color);
    return 1;
}
