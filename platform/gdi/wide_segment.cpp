// One wide segment with round ends (the wipe's lines): cairo strokes it onto a small mask, and
// only the pixels of the target that were not its colour yet are written and marked as changed.
//
// What it buys: a wipe outline lies mostly on the black of the outlines before it. Stroked
// straight onto the target, each segment's whole box is marked and sent to the screen again, and
// at 3840x2160 the wipe phase then costs 3.7 times the candy phase (saver and server together),
// past its bound of 3; through the mask it costs 2.3 times. The pixels are cairo's own, whatever
// its version, as the tests check against a plain stroke (tests/platform/gdi_coverage_test.cpp).
// When to remove it: when the wipe phase keeps within 3 times the candy phase at 3840x2160
// without it (SWEETSAV_PLAIN_SEGMENTS=1 turns it off for `bench_report` to tell).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/session/session.h"

namespace plat::gdi {

namespace {

// A segment whose box holds more pixels than this is stroked straight onto the target: clearing
// and reading a mask that size costs more than the pixels it spares sending.
constexpr long kMaxMaskPixels = 512L * 512L;

// The mask and its context, kept between segments so that a wipe's ticks make none.
struct Mask {
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
    int w = 0, h = 0;
    Mask() = default;
    Mask(const Mask &) = delete;
    Mask &operator=(const Mask &) = delete;
    ~Mask() { release(); }
    void release() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
        w = h = 0;
    }
    // At least w by h pixels, all clear.
    bool fit(int need_w, int need_h) {
        if (surface && need_w <= w && need_h <= h) return true;
        release();
        w = std::max(need_w, 64);
        h = std::max(need_h, 64);
        surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            release();
            return false;
        }
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        return true;
    }
};

// The surface pixels that changed, by bands of 32 rows: the new part of a slanted outline is a
// thin strip, and one rectangle around all of it would send the old pixels beside it again.
struct Changed {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    void add(int row, int from, int to) {
        x0 = std::min(x0, from), x1 = std::max(x1, to);
        y0 = std::min(y0, row), y1 = std::max(y1, row + 1);
    }
    bool empty() const { return x1 <= x0; }
};

}  // namespace

bool wide_segments_masked() {
    static const bool masked = std::getenv("SWEETSAV_PLAIN_SEGMENTS") == nullptr;
    return masked;
}

bool draw_wide_segment(Dc &dc, POINT p, POINT q, int width, COLORREF color,
                       void (*stroke)(cairo_t *, const void *), const void *ctx) {
    if (!dc.surface || width < 2 || !wide_segments_masked()) return false;
    cairo_format_t format = cairo_image_surface_get_format(dc.surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    // Every pixel the stroke may light, with a pixel to spare, on the surface, cut by the clip.
    double half = (width + 0.5) / 2.0 + 2;
    int x0 = static_cast<int>(std::floor(std::min(p.x, q.x) - half)) + dc.origin_x;
    int y0 = static_cast<int>(std::floor(std::min(p.y, q.y) - half)) + dc.origin_y;
    int x1 = static_cast<int>(std::ceil(std::max(p.x, q.x) + half)) + 1 + dc.origin_x;
    int y1 = static_cast<int>(std::ceil(std::max(p.y, q.y) + half)) + 1 + dc.origin_y;
    const Rect &c = dc.clip;
    x0 = std::max(x0, c.x), y0 = std::max(y0, c.y);
    x1 = std::min(x1, c.x + c.w), y1 = std::min(y1, c.y + c.h);
    if (x1 <= x0 || y1 <= y0) return true;
    if (long{x1 - x0} * (y1 - y0) > kMaxMaskPixels) return false;

    Mask &m = session().state<Mask>();
    if (!m.fit(x1 - x0, y1 - y0)) return false;
    // The mask stands where that box is on the surface, and its context is the target's: the
    // same clip and the same translation, so that cairo rounds the stroke as it would there. The
    // clip's sides that cut the stroke are the mask's sides as well.
    cairo_surface_set_device_offset(m.surface, -x0, -y0);
    cairo_t *cr = m.cr;
    cairo_save(cr);
    cairo_rectangle(cr, c.x, c.y, c.w, c.h);
    cairo_clip(cr);
    cairo_translate(cr, dc.origin_x, dc.origin_y);
    cairo_set_source_rgb(cr, 1, 1, 1);
    stroke(cr, ctx);
    cairo_restore(cr);
    cairo_surface_flush(m.surface);

    uint32_t value = opaque_pixel(color);
    cairo_surface_flush(dc.surface);
    unsigned char *data = cairo_image_surface_get_data(dc.surface);
    int stride = cairo_image_surface_get_stride(dc.surface);
    unsigned char *mask = cairo_image_surface_get_data(m.surface);
    int mask_stride = cairo_image_surface_get_stride(m.surface);
    int w = x1 - x0;
    constexpr int kBand = 32;
    Changed changed;
    auto mark = [&] {
        if (changed.empty()) return;
        cairo_surface_mark_dirty_rectangle(dc.surface, changed.x0, changed.y0,
                                           changed.x1 - changed.x0, changed.y1 - changed.y0);
        touch(dc, changed.x0 - dc.origin_x, changed.y0 - dc.origin_y, changed.x1 - dc.origin_x,
              changed.y1 - dc.origin_y);
        changed = Changed{};
    };
    for (int y = y0; y < y1; ++y) {
        if (y % kBand == 0) mark();
        unsigned char *lit = mask + static_cast<std::size_t>(y - y0) * mask_stride;
        auto *px = reinterpret_cast<uint32_t *>(data + static_cast<std::size_t>(y) * stride) + x0;
        int lo = INT_MAX, hi = INT_MIN;
        for (int x = 0; x < w; ++x) {
            if (!lit[x] || px[x] == value) continue;
            px[x] = value;
            lo = std::min(lo, x);
            hi = x + 1;
        }
        if (lo < hi) changed.add(y, x0 + lo, x0 + hi);
        std::memset(lit, 0, static_cast<std::size_t>(w));
    }
    mark();
    return true;
}

}  // namespace plat::gdi
