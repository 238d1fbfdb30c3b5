// Runs of pixels known to hold one colour: per row of a surface, the last run that a wide segment
// wrote and that nothing has touched since. Kept on the surface itself, so they go with it.
#include <algorithm>
#include <memory>

#include "platform/gdi/gdi_internal.h"

namespace plat::gdi {

namespace {

// What is left of a run beside [x0, x1): the longer side.
void cut(SolidRuns::Run &k, int x0, int x1) {
    if (k.to <= x0 || x1 <= k.from) return;
    int left = x0 - k.from, right = k.to - x1;
    if (left <= 0 && right <= 0)
        k.to = k.from;
    else if (left >= right)
        k.to = x0;
    else
        k.from = x1;
}

void destroy(void *p) { std::unique_ptr<SolidRuns>(static_cast<SolidRuns *>(p)); }

}  // namespace

void SolidRuns::wrote(int row, int from, int to, uint32_t value) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || to <= from) return;
    Run &k = rows[row];
    if (k.from < k.to && k.value == value && from <= k.to && k.from <= to) {
        k.from = std::min(k.from, from);
        k.to = std::max(k.to, to);
        return;
    }
    if (k.value != value) cut(k, from, to);
    if (to - from > k.to - k.from) k = Run{from, to, value};
}

void SolidRuns::forget(const Rect &r) {
    int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, static_cast<int>(rows.size()));
    for (int y = y0; y < y1; ++y) cut(rows[y], r.x, r.x + r.w);
}

SolidRuns *solid_runs(cairo_surface_t *s) {
    if (auto *k = static_cast<SolidRuns *>(cairo_surface_get_user_data(s, &kDrawnPixelsKey)))
        return k;
    auto made = std::make_unique<SolidRuns>();
    made->rows.resize(static_cast<std::size_t>(std::max(cairo_image_surface_get_height(s), 0)));
    if (cairo_surface_set_user_data(s, &kDrawnPixelsKey, made.get(), destroy) !=
        CAIRO_STATUS_SUCCESS)
        return nullptr;
    return made.release();
}

void forget_solid(cairo_surface_t *s, const Rect &r) {
    if (r.empty()) return;
    if (auto *k = static_cast<SolidRuns *>(cairo_surface_get_user_data(s, &kDrawnPixelsKey)))
        k->forget(r);
}

}  // namespace plat::gdi
