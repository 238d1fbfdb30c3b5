// Finding the prompt and the notice in the screen's pixels: a caption bar too long for a heart,
// then the raised frame around it, read outwards from the bar.
#include "tests/support/dialogs_on_screen.h"

#include <algorithm>

#include "tests/support/xvfb.h"

namespace sweet_test {
namespace {

constexpr uint32_t kActiveCaption = 0x000080, kInactiveCaption = 0x808080;
constexpr uint32_t kFace = 0xC0C0C0, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x000000;
constexpr int kLongestHeartRun = 60;

struct Run {
    int from = 0, to = 0;  // [from, to)
};

// The first and the last long run of the colour on the row, as one span; empty when none.
Run LongRunsOn(cairo_surface_t *s, int y, uint32_t colour) {
    int w = cairo_image_surface_get_width(s);
    Run span{-1, -1};
    for (int x = 0; x < w;) {
        if (pixel_at(s, x, y) != colour) {
            ++x;
            continue;
        }
        int start = x;
        while (x < w && pixel_at(s, x, y) == colour) ++x;
        if (x - start < kLongestHeartRun) continue;
        if (span.from < 0) span.from = start;
        span.to = x;
    }
    return span;
}

}  // namespace

std::vector<ShownDialog> dialogs_in(cairo_surface_t *s) {
    std::vector<ShownDialog> out;
    if (!s) return out;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (uint32_t colour : {kActiveCaption, kInactiveCaption}) {
        for (int y = 0; y < h; ++y) {
            Run bar = LongRunsOn(s, y, colour);
            if (bar.from < 0) continue;
            // The band of rows of this bar.
            int top = y, bottom = y;
            while (bottom + 1 < h && LongRunsOn(s, bottom + 1, colour).from >= 0) ++bottom;
            y = bottom;
            if (bottom - top < 8) continue;  // a caption is a font's height, not a line
            int mid = (bar.from + bar.to) / 2, below = bottom + 2;
            if (below >= h) continue;
            // Left: the light edge, the first white pixel between faces left of the bar.
            int left = -1;
            for (int x = bar.from - 1; x > 0; --x)
                if (pixel_at(s, x, below) == kLight && pixel_at(s, x - 1, below) == kFace &&
                    pixel_at(s, x + 1, below) == kFace) {
                    left = x - 1;
                    break;
                }
            // Right: the shadow, then the dark edge.
            int right = -1;
            for (int x = bar.to; x + 1 < w; ++x)
                if (pixel_at(s, x, below) == kShadow && pixel_at(s, x + 1, below) == kDark) {
                    right = x + 1;
                    break;
                }
            if (left < 0 || right < 0) continue;
            // Top: the light edge above the bar; bottom: where the right shadow column ends.
            int upper = -1;
            for (int yy = top - 1; yy > 0; --yy)
                if (pixel_at(s, mid, yy) == kLight && pixel_at(s, mid, yy - 1) == kFace) {
                    upper = yy - 1;
                    break;
                }
            // (A dialog partly under another, the prompt under its notice, ends where it is
            // hidden.)
            int lower = below;
            while (lower + 1 < h && pixel_at(s, right - 1, lower + 1) == kShadow) ++lower;
            if (upper < 0) continue;
            if (lower + 1 < h && pixel_at(s, right - 1, lower + 1) == kDark) ++lower;
            out.push_back(ShownDialog{left, upper, right - left + 1, lower - upper + 1,
                                      colour == kActiveCaption});
        }
    }
    std::sort(out.begin(), out.end(),
              [](const ShownDialog &a, const ShownDialog &b) { return a.y < b.y; });
    return out;
}

std::vector<ShownDialog> dialogs_on_screen(Display *dpy) {
    cairo_surface_t *s = screenshot(dpy);
    std::vector<ShownDialog> out = dialogs_in(s);
    if (s) cairo_surface_destroy(s);
    return out;
}

bool holder_prompt_on_screen(Display *dpy) {
    cairo_surface_t *shot = screenshot(dpy);
    if (!shot) return false;
    int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
    int white = 0, other = 0;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            uint32_t p = pixel_at(shot, x, y);
            p == 0xFFFFFF ? ++white : p != 0 ? ++other : 0;
        }
    cairo_surface_destroy(shot);
    return white > 20 && other == 0;
}

}  // namespace sweet_test
