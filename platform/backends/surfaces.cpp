// The in-memory displays' window surfaces: RGB24 cairo image surfaces, filled and copied.
#include "platform/backends/surfaces.h"

#include <algorithm>

namespace plat {

cairo_surface_t *new_surface(int w, int h) {
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, 1), std::max(h, 1));
}

void fill_surface(cairo_surface_t *s, uint32_t rgb) {
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void blit_surface(cairo_surface_t *dst, cairo_surface_t *src, int x, int y) {
    cairo_t *cr = cairo_create(dst);
    cairo_set_source_surface(cr, src, x, y);
    cairo_paint(cr);
    cairo_destroy(cr);
}

}  // namespace plat
