// Pixel property checks: areas built from polygons and rectangles, a colour test per pixel,
// and the actual and diff pictures of a failed check.
#include "tests/support/image_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace sweet_test {

// Swaps the byte order from COLORREF's 0x00BBGGRR to the 0xRRGGBB that pixel_rgb returns: 0x0000FF
// becomes 0xFF0000.
uint32_t rgb_of(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The match is exact, with no tolerance, so blended pixels along an edge fail. Callers keep those
// out through the margins of their areas.
ColourTest is_colour(uint32_t rgb) {
    return [rgb](uint32_t v) { return v == rgb; };
}
ColourTest is_not_colour(uint32_t rgb) {
    return [rgb](uint32_t v) { return v != rgb; };
}

// Uses the nonzero winding rule, so a part that the outline covers twice in the same direction
// still counts as inside. An empty polygon contains nothing.
bool inside_polygon(std::span<const POINT> poly, double x, double y) {
    int winding = 0;
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        double x0 = poly[i].x, y0 = poly[i].y;
        double x1 = poly[(i + 1) % n].x, y1 = poly[(i + 1) % n].y;
        double cross = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
        // An edge counts from its lower y up to but not including its higher y, so a vertex level
        // with the point is not counted twice and horizontal edges are skipped. For the square
        // (0,0), (10,0), (10,10), (0,10), the point (5,5) gets +1 from the right edge alone, while
        // (-5,5) gets +1 and -1.
        if (y0 <= y) {
            if (y1 > y && cross > 0) ++winding;
        } else if (y1 <= y && cross < 0) {
            --winding;
        }
    }
    return winding != 0;
}

double distance_to_edges(std::span<const POINT> pts, double x, double y, bool closed) {
    // With no points this value is returned, far beyond any margin in use.
    double best = 1e18;
    size_t n = pts.size();
    // The test of n keeps 0 - 1 from wrapping round to a huge unsigned count.
    size_t edges = closed ? n : (n ? n - 1 : 0);
    for (size_t i = 0; i < edges; ++i) {
        double ax = pts[i].x, ay = pts[i].y;
        double bx = pts[(i + 1) % n].x, by = pts[(i + 1) % n].y;
        double dx = bx - ax, dy = by - ay;
        double len2 = dx * dx + dy * dy;
        // The clamp keeps the nearest point on the segment: from (0,0)-(10,0) to (13,4), t is 1.3,
        // cut to 1, and the distance is 5. Two equal points give t = 0 instead of a division by
        // zero.
        double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        double px = ax + t * dx - x, py = ay + t * dy - y;
        best = std::min(best, std::sqrt(px * px + py * py));
    }
    if (n == 1) best = std::hypot(pts[0].x - x, pts[0].y - y);
    return best;
}

// Tests the pixel's centre, hence the 0.5. With a positive margin, the band along the edge belongs
// neither to this area nor to the outside of polygon_grown, which leaves edge pixels unjudged. The
// returned area owns its copy of the points.
Area polygon_interior(std::vector<POINT> poly, double margin) {
    return [poly = std::move(poly), margin](int x, int y) {
        double cx = x + 0.5, cy = y + 0.5;
        return inside_polygon(poly, cx, cy) && distance_to_edges(poly, cx, cy) >= margin;
    };
}

Area near_polyline(std::vector<POINT> pts, double reach) {
    return [pts = std::move(pts), reach](int x, int y) {
        return distance_to_edges(pts, x + 0.5, y + 0.5, false) <= reach;
    };
}

Area polygon_grown(std::vector<POINT> poly, double margin) {
    return [poly = std::move(poly), margin](int x, int y) {
        double cx = x + 0.5, cy = y + 0.5;
        return inside_polygon(poly, cx, cy) || distance_to_edges(poly, cx, cy) <= margin;
    };
}

// The right and bottom limits are excluded: (0, 0, 2, 2) covers four pixels.
Area rect_area(int x0, int y0, int x1, int y1) {
    return [=](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

Area all_of(std::vector<Area> areas) {
    return [areas = std::move(areas)](int x, int y) {
        for (const Area &a : areas)
            if (!a(x, y)) return false;
        return true;
    };
}

// An empty list accepts the whole picture, as it does in all_of, so cutting out a list of text
// boxes that turned out empty changes nothing.
Area none_of(std::vector<Area> areas) {
    return [areas = std::move(areas)](int x, int y) {
        for (const Area &a : areas)
            if (a(x, y)) return false;
        return true;
    };
}

// Needs a surface with four bytes a pixel, already flushed, and a position within it, as nothing
// is checked here. The mask drops the top byte, which holds alpha or is unused.
uint32_t pixel_rgb(cairo_surface_t *s, int x, int y) {
    const unsigned char *data = cairo_image_surface_get_data(s);
    uint32_t v;
    std::memcpy(&v, data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s) + x * 4, 4);
    return v & 0xFFFFFF;
}

int count_pixels(cairo_surface_t *s, const Area &area, const ColourTest &ok, int *total) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int passing = 0, all = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (area(x, y)) {
                ++all;
                if (ok(pixel_rgb(s, x, y))) ++passing;
            }
    if (total) *total = all;
    return passing;
}

std::string artifact_dir() {
    const char *bin = std::getenv("SWEETSAV_BINARY_DIR");
    std::string dir = bin && *bin ? std::string(bin) + "/test-output"
                                  : std::filesystem::temp_directory_path().string();
    // With an error code the call does not throw, so a directory that cannot be made does not
    // abort the test; the path is returned all the same.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

namespace {

std::string file_stem(const std::string &what) {
    std::string name = "image";
    if (const auto *info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name();
    name += "-" + what;
    // Runs before the directory is put in front, so its slashes survive while those in a
    // parameterised test's name become underscores. "black heart" ends as "black_heart".
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    return artifact_dir() + "/" + name;
}

}  // namespace

::testing::AssertionResult every_pixel(cairo_surface_t *s, const Area &area, const ColourTest &ok,
                                       const std::string &what) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int failures = 0, checked = 0, fx = -1, fy = -1;
    uint32_t first = 0;
    std::vector<std::pair<int, int>> bad;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!area(x, y)) continue;
            ++checked;
            uint32_t v = pixel_rgb(s, x, y);
            if (ok(v)) continue;
            // Rows are scanned from the top, so the reported pixel is the leftmost failure in the
            // highest failing row.
            if (failures++ == 0) fx = x, fy = y, first = v;
            bad.emplace_back(x, y);
        }
    // An area without a single pixel succeeds too; count_pixels gives the total for callers that
    // must rule that out.
    if (!failures) return ::testing::AssertionSuccess();

    // The diff: the picture dimmed, with the failing pixels in magenta.
    std::string stem = file_stem(what);
    cairo_surface_write_to_png(s, (stem + "-actual.png").c_str());
    cairo_surface_t *diff = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t *cr = cairo_create(diff);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    // Black at 0.6 leaves 40 percent of the brightness, so white drops from 255 to 102 and the
    // magenta stands out.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo must finish its drawing before the bytes are written directly, and must be told of the
    // change afterwards with mark_dirty.
    cairo_surface_flush(diff);
    unsigned char *data = cairo_image_surface_get_data(diff);
    int stride = cairo_image_surface_get_stride(diff);
    for (auto [x, y] : bad) {
        uint32_t magenta = 0xFF00FF;
        std::memcpy(data + static_cast<size_t>(y) * stride + x * 4, &magenta, 4);
    }
    cairo_surface_mark_dirty(diff);
    cairo_surface_write_to_png(diff, (stem + "-diff.png").c_str());
    cairo_surface_destroy(diff);

    std::ostringstream msg;
    // The colour is printed without leading zeros, so 0x008080 reads 0x8080; std::dec keeps hex
    // from affecting later numbers.
    msg << what << ": " << failures << " of " << checked << " pixels fail; the first at (" << fx
        << ", " << fy << ") is 0x" << std::hex << first << std::dec << "; see " << stem
        << "-diff.png";
    return ::testing::AssertionFailure() << msg.str();
}

}  // namespace sweet_test
