// Coverage kept per shape: the pixels cairo lights for a small fill, stroke or line of text,
// worked out once as runs and written straight into the pixels each time the shape comes again.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"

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

struct Shape {
    std::vector<int32_t> key;
    std::vector<Run> runs;
    bool kept = true;  // false: cairo lit pixels past the bounds given, so it always draws it
};

// A shape's coverage is made the first time it is drawn. The saver's 87 sayings come round at
// random, and waiting for a second meeting kept about 150 words of them drawn by cairo for
// most of its first half minute; a shape that never comes again (a dialog's label) costs a
// scratch surface of its size once.
struct Cache {
    std::unordered_map<uint64_t, Shape> shapes;
    Cache() { shapes.reserve(kMaxShapes); }
};

Cache &cache() {
    static Cache c;
    return c;
}

uint64_t hash_of(const std::vector<int32_t> &key) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the words
    for (int32_t v : key) {
        h ^= static_cast<uint32_t>(v);
        h *= 0x100000001b3ull;
    }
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
    // Every lit pixel must lie inside the bounds given, which the caller checked against the
    // clipping; else the shape is left to cairo.
    bool outside = false;
    for (const Run &r : out.runs)
        outside |= r.y + k.anchor_y < k.y0 || r.y + k.anchor_y >= k.y1 ||
                   r.x0 + k.anchor_x < k.x0 || r.x1 + k.anchor_x > k.x1;
    cairo_surface_destroy(s);
    return !outside;
}

}  // namespace

std::vector<int32_t> &shape_key_scratch() {
    static std::vector<int32_t> key = [] {
        std::vector<int32_t> v;
        v.reserve(256);
        return v;
    }();
    return key;
}

bool draw_cached(Dc &dc, const ShapeKey &k, COLORREF color, const Rect *user_clip) {
    if (!dc.surface || k.x1 - k.x0 > kMaxSide || k.y1 - k.y0 > kMaxSide || k.x1 <= k.x0 ||
        k.y1 <= k.y0)
        return false;
    // A shape that the clipping cuts is left to cairo: its stroker leaves out the parts
    // outside the clip, and the joins beside them come out differently.
    auto inside = [&](const Rect &c) {
        return k.x0 + dc.origin_x >= c.x && k.y0 + dc.origin_y >= c.y &&
               k.x1 + dc.origin_x <= c.x + c.w && k.y1 + dc.origin_y <= c.y + c.h;
    };
    if (!inside(dc.clip)) return false;
    // The runs are written as 32-bit pixels.
    cairo_format_t format = cairo_image_surface_get_format(dc.surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    if (user_clip && !inside(Rect{user_clip->x + dc.origin_x, user_clip->y + dc.origin_y,
                                  user_clip->w, user_clip->h}))
        return false;
    Cache &c = cache();
    uint64_t h = hash_of(*k.key);
    auto it = c.shapes.find(h);
    if (it == c.shapes.end()) {
        if (c.shapes.size() >= kMaxShapes) c.shapes.clear();
        Shape s;
        s.key = *k.key;
        s.kept = make_runs(k, s);
        it = c.shapes.emplace(h, std::move(s)).first;
    }
    // Another shape of the same hash is drawn by cairo.
    if (!it->second.kept || it->second.key != *k.key) return false;

    uint32_t value = opaque_pixel(color);
    int ax = k.anchor_x + dc.origin_x, ay = k.anchor_y + dc.origin_y;
    cairo_surface_flush(dc.surface);
    unsigned char *data = cairo_image_surface_get_data(dc.surface);
    int stride = cairo_image_surface_get_stride(dc.surface);
    for (const Run &r : it->second.runs)
        prefetch_pixels(data + static_cast<std::size_t>(r.y + ay) * stride, r.x0 + ax, r.x1 + ax);
    for (const Run &r : it->second.runs) {
        auto *row =
            reinterpret_cast<uint32_t *>(data + static_cast<std::size_t>(r.y + ay) * stride);
        std::fill(row + r.x0 + ax, row + r.x1 + ax, value);
    }
    cairo_surface_mark_dirty_rectangle(dc.surface, k.x0 + dc.origin_x, k.y0 + dc.origin_y,
                                       k.x1 - k.x0, k.y1 - k.y0);
    return true;
}

std::size_t cached_shape_count() { return cache().shapes.size(); }

}  // namespace plat::gdi
