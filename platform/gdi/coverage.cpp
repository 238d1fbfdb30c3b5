// Coverage kept per shape: the pixels cairo lights for a small fill, stroke or line of text,
// worked out once as runs and written straight into the pixels each time the shape comes again.
//
// What it buys: a candy tick with no cairo context, path, rasterizer or glyph lookup, which at
// 1920x1080 spares the saver 1.4 to 2.0 ms/s of the candy phase (70 to 100 us a tick, caches
// cold; measured side by side). The saver and its server are bound to half the cheaper
// xscreensaver module; without it the drawing process and the server alone come above that.
// The runs are read off what the installed cairo draws on a scratch surface, through the same
// cut, so they are that cairo's pixels whatever its version; the tests
// (tests/platform/gdi_coverage_test.cpp) compare them with plain cairo's at many places, cut
// and uncut.
// When to remove it: when the candy phase keeps within that bound with SWEETSAV_PLAIN_SHAPES=1
// (which leaves every shape to cairo, for `bench_report` to tell), or when a cairo lights a cut
// or moved shape otherwise than the tests expect.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"
#include "platform/session/session.h"

namespace plat::gdi {

namespace {

// Shapes are kept only while small: a heart or a line of text, not a wipe's ring, whose
// coverage would cost more to read back than to draw.
constexpr int kMaxSide = 256;
constexpr std::size_t kMaxShapes = 512;
constexpr int kMargin = 2;

struct Run {
    int16_t y, x0, x1;  // relative to the shape's anchor
};

// The part of a shape's bounds that the clipping leaves, relative to its anchor. Before filling
// a fill or a stroke, cairo puts the parts of its edges beyond the clip's left or right side
// along that side, from a rounded crossing, which moves a pixel here and there along the cut: a
// shape cut there has coverage of its own, made through the same cut. Above and below the clip
// cairo only leaves rows out, and a line of text it writes through the clip glyph by glyph, so
// for those the whole shape's coverage serves, cut.
struct Cut {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool on = false;
    bool operator==(const Cut &) const = default;
};

struct Shape {
    std::vector<int32_t> key;
    Cut cut;
    std::vector<Run> runs;
    bool kept = true;  // false: cairo lit pixels past the bounds given, so it always draws it
};

// A shape's coverage is made the first time it is drawn. The saver's 87 sayings come round at
// random, and waiting for a second meeting kept about 150 words of them drawn by cairo for
// most of its first half minute; a shape that never comes again (a dialog's label) costs a
// scratch surface of its size once. The shapes cut at a side are kept apart: a heart across an
// edge of the screen meets each of its cuts seldom, and hundreds of them must not push the whole
// shapes out.
struct Cache {
    std::unordered_map<uint64_t, Shape> whole, cut;
    Cache() {
        whole.reserve(kMaxShapes);
        cut.reserve(kMaxShapes);
    }
};

Cache &cache() {
    static Cache c;
    return c;
}

uint64_t hash_of(const std::vector<int32_t> &key, const Cut &cut) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the words
    auto mix = [&](int32_t v) {
        h ^= static_cast<uint32_t>(v);
        h *= 0x100000001b3ull;
    };
    for (int32_t v : key) mix(v);
    if (cut.on)
        for (int32_t v : {cut.x0, cut.y0, cut.x1, cut.y1, -1}) mix(v);
    return h;
}

// Renders the shape on a cleared scratch surface and reads back the pixels it lit as runs.
bool make_runs(const ShapeKey &k, Shape &out) {
    int w = k.x1 - k.x0 + 2 * kMargin, h = k.y1 - k.y0 + 2 * kMargin;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_t *cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Whole-pixel offsets move cairo's fixed-point geometry by whole pixels, so the pixels lit
    // here are those lit at the shape's real place, moved.
    int tx = kMargin - k.x0 + k.anchor_x, ty = kMargin - k.y0 + k.anchor_y;
    if (out.cut.on) {
        cairo_rectangle(cr, out.cut.x0 + tx, out.cut.y0 + ty, out.cut.x1 - out.cut.x0,
                        out.cut.y1 - out.cut.y0);
        cairo_clip(cr);
    }
    cairo_translate(cr, tx - k.anchor_x, ty - k.anchor_y);
    cairo_set_source_rgb(cr, 1, 1, 1);
    k.draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    out.runs.clear();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<const uint32_t *>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w;) {
            if (!(row[x] & 0xFFFFFF)) {
                ++x;
                continue;
            }
            int x0 = x;
            while (x < w && (row[x] & 0xFFFFFF)) ++x;
            out.runs.push_back(Run{static_cast<int16_t>(y - ty), static_cast<int16_t>(x0 - tx),
                                   static_cast<int16_t>(x - tx)});
        }
    }
    // Every lit pixel must lie inside the bounds given, and inside the cut, which the caller
    // took from the clipping; else the shape is left to cairo.
    bool outside = false;
    for (const Run &r : out.runs) {
        outside |= r.y + k.anchor_y < k.y0 || r.y + k.anchor_y >= k.y1 ||
                   r.x0 + k.anchor_x < k.x0 || r.x1 + k.anchor_x > k.x1;
        if (out.cut.on)
            outside |= r.y < out.cut.y0 || r.y >= out.cut.y1 || r.x0 < out.cut.x0 ||
                       r.x1 > out.cut.x1;
    }
    cairo_surface_destroy(s);
    return !outside;
}

}  // namespace

namespace {
struct KeyScratch {
    std::vector<int32_t> key = [] {
        std::vector<int32_t> v;
        v.reserve(256);
        return v;
    }();
};
}  // namespace

std::vector<int32_t> &shape_key_scratch() { return session().state<KeyScratch>().key; }

bool draw_cached(Dc &dc, const ShapeKey &k, COLORREF color, const Rect *user_clip) {
    static const bool plain = std::getenv("SWEETSAV_PLAIN_SHAPES") != nullptr;
    if (plain) return false;
    if (!dc.surface || k.x1 - k.x0 > kMaxSide || k.y1 - k.y0 > kMaxSide || k.x1 <= k.x0 ||
        k.y1 <= k.y0)
        return false;
    // The runs are written as 32-bit pixels.
    cairo_format_t format = cairo_image_surface_get_format(dc.surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    // The part of the shape's bounds that may be written, on the surface (which holds the DC's
    // clip: attach cuts it to the surface).
    int bx0 = k.x0 + dc.origin_x, by0 = k.y0 + dc.origin_y;
    int bx1 = k.x1 + dc.origin_x, by1 = k.y1 + dc.origin_y;
    int cx0 = std::max(bx0, dc.clip.x), cy0 = std::max(by0, dc.clip.y);
    int cx1 = std::min(bx1, dc.clip.x + dc.clip.w), cy1 = std::min(by1, dc.clip.y + dc.clip.h);
    if (user_clip) {
        cx0 = std::max(cx0, user_clip->x + dc.origin_x);
        cy0 = std::max(cy0, user_clip->y + dc.origin_y);
        cx1 = std::min(cx1, user_clip->x + user_clip->w + dc.origin_x);
        cy1 = std::min(cy1, user_clip->y + user_clip->h + dc.origin_y);
    }
    // A shape that the clip leaves out altogether draws nothing, once its pixels are known to
    // lie inside its bounds: it is then looked up as if it were whole.
    bool hidden = cx0 >= cx1 || cy0 >= cy1;
    bool cut_off = !hidden && (cx0 > bx0 || cy0 > by0 || cx1 < bx1 || cy1 < by1);
    int ax = k.anchor_x + dc.origin_x, ay = k.anchor_y + dc.origin_y;
    Cut cut;
    if (cut_off && !k.cut_alike && (cx0 > bx0 || cx1 < bx1))
        cut = Cut{cx0 - ax, cy0 - ay, cx1 - ax, cy1 - ay, true};

    Cache &c = cache();
    auto &shapes = cut.on ? c.cut : c.whole;
    uint64_t h = hash_of(*k.key, cut);
    auto it = shapes.find(h);
    if (it == shapes.end()) {
        if (shapes.size() >= kMaxShapes) shapes.clear();
        Shape s;
        s.key = *k.key;
        s.cut = cut;
        s.kept = make_runs(k, s);
        it = shapes.emplace(h, std::move(s)).first;
    }
    // Another shape of the same hash is drawn by cairo.
    if (!it->second.kept || it->second.cut != cut || it->second.key != *k.key) return false;
    if (hidden) return true;

    uint32_t value = opaque_pixel(color);
    cairo_surface_flush(dc.surface);
    unsigned char *data = cairo_image_surface_get_data(dc.surface);
    int stride = cairo_image_surface_get_stride(dc.surface);
    auto row_of = [&](int y) {
        return reinterpret_cast<uint32_t *>(data + static_cast<std::size_t>(y) * stride);
    };
    if (cut_off && !cut.on) {
        // Whole coverage, cut here.
        for (const Run &r : it->second.runs) {
            int y = r.y + ay, x0 = std::max(r.x0 + ax, cx0), x1 = std::min(r.x1 + ax, cx1);
            if (y >= cy0 && y < cy1 && x0 < x1) std::fill(row_of(y) + x0, row_of(y) + x1, value);
        }
    } else {
        for (const Run &r : it->second.runs)
            prefetch_pixels(data + static_cast<std::size_t>(r.y + ay) * stride, r.x0 + ax,
                            r.x1 + ax);
        for (const Run &r : it->second.runs)
            std::fill(row_of(r.y + ay) + r.x0 + ax, row_of(r.y + ay) + r.x1 + ax, value);
    }
    cairo_surface_mark_dirty_rectangle(dc.surface, cx0, cy0, cx1 - cx0, cy1 - cy0);
    return true;
}

std::size_t cached_shape_count() { return cache().whole.size() + cache().cut.size(); }

}  // namespace plat::gdi
