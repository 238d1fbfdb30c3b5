// Pixel property checks on cairo image surfaces: every pixel of an area passes a colour test.
// On failure the actual picture and a diff (failing pixels magenta) are written as PNGs.
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace sweet_test {

// A set of pixels, asked one pixel at a time.
using Area = std::function<bool(int x, int y)>;
// A test of one pixel's colour, given as 0xRRGGBB.
using ColourTest = std::function<bool(uint32_t rgb)>;

// The 0xRRGGBB form of a COLORREF (0x00BBGGRR).
uint32_t rgb_of(COLORREF c);
ColourTest is_colour(uint32_t rgb);
ColourTest is_not_colour(uint32_t rgb);

// Whether the point lies inside the polygon by the winding rule.
bool inside_polygon(std::span<const POINT> poly, double x, double y);
// Distance from the point to the nearest edge of the closed polygon (or open polyline).
double distance_to_edges(std::span<const POINT> pts, double x, double y, bool closed = true);

// Pixels whose centre lies inside the polygon, `margin` pixels or more from its edges.
Area polygon_interior(std::vector<POINT> poly, double margin);
// Pixels whose centre lies within `reach` pixels of the polyline through the points.
Area near_polyline(std::vector<POINT> pts, double reach);
// Pixels whose centre lies inside the polygon or within `margin` of it.
Area polygon_grown(std::vector<POINT> poly, double margin);
// The pixels [x0, x1) x [y0, y1).
Area rect_area(int x0, int y0, int x1, int y1);
Area all_of(std::vector<Area> areas);
Area none_of(std::vector<Area> areas);

// Every pixel of the area (within the surface) passes the test. On failure says how many do
// not and where the first one is, and writes <test>-<what>-actual.png and -diff.png.
::testing::AssertionResult every_pixel(cairo_surface_t *s, const Area &area, const ColourTest &ok,
                                       const std::string &what);
// How many pixels of the area pass the test, and how many there are.
int count_pixels(cairo_surface_t *s, const Area &area, const ColourTest &ok, int *total = nullptr);
uint32_t pixel_rgb(cairo_surface_t *s, int x, int y);

// Where failure pictures go: $SWEETSAV_BINARY_DIR/test-output, else the temporary folder.
std::string artifact_dir();

}  // namespace sweet_test
