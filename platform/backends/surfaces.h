// The window surfaces of the in-memory displays (headless, framebuffer): made, filled and copied
// with cairo, the same way for both.
#pragma once
#include <cairo.h>

#include <cstdint>

namespace plat {

// An RGB24 surface of at least 1x1 pixels.
cairo_surface_t *new_surface(int w, int h);
// Paints the whole surface one colour (0xRRGGBB).
void fill_surface(cairo_surface_t *s, uint32_t rgb);
// Paints src onto dst with its origin at (x, y); where src has alpha, over what dst holds.
void blit_surface(cairo_surface_t *dst, cairo_surface_t *src, int x, int y);

}  // namespace plat
