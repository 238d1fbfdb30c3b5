// One saver tick of each kind on the headless screen, each timed beside a baseline that draws
// the same shapes onto the same pixels with cairo directly; "ratio" is tick time / baseline time.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/hearts.h"
#include "benchmarks/common/headless_saver.h"
#include "host/skeleton.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/runtime.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The generator's formula, to read off what a tick will paint.
struct Draws {
    // The state advances before a draw is read off it, as in NextRandom, so a Draws built from the
    // seed given to SeedRandom yields the same sequence without touching the program's generator.
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

using bench::make_saver;

cairo_surface_t *pixels(HWND hwnd) { return plat::backend().surface(plat::native_window(hwnd)); }

// What plan hands to cairo_heart: the anchor, the factors that scale the unit outline, the two
// colours and the text already split into lines.
struct Heart {
    int16_t x, y, xsz, ysz;
    COLORREF body, edge;
    std::vector<std::string> lines;
};

// What the tick from this generator state paints, read off the draws in the painter's order.
Heart plan(uint32_t state, int w, int h) {
    Draws d{state};
    Heart ht{};
    ht.x = static_cast<int16_t>(d.next() % w);
    ht.y = static_cast<int16_t>(d.next() % h);
    // The draw stands left of the && so that it is consumed even with personalised hearts off;
    // otherwise the colour and saying draws would slip by one against MoveImage.
    if (d.next() % 10 == 0 && (bShowPers & 1)) {
        ht.xsz = 50, ht.ysz = 70, ht.body = ht.edge = 0x00FF80FF;
        ht.lines = {szPersText1, szPersText2, szPersText3};
    } else {
        int pair = d.next() % 6;
        ht.xsz = 25, ht.ysz = 35, ht.body = heart_colors[pair][0], ht.edge = heart_colors[pair][1];
        std::string s = szSaying[d.next() % 87];
        // Splits at each '\n': "GOT\nCHA" gives "GOT" (0 to 3), then "CHA" (4 to 7), and start = 8
        // ends the loop. A saying without a break gives one line.
        for (size_t start = 0, end; start <= s.size(); start = end + 1) {
            end = s.find('\n', start);
            if (end == std::string::npos) end = s.size();
            ht.lines.push_back(s.substr(start, end - start));
        }
    }
    return ht;
}

void source(cairo_t *cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Needs at least one point, and leaves the path on the context for the caller to fill or stroke.
void path(cairo_t *cr, const POINT *pts, int n) {
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
}

// The heart's body, outline, text and band, straight with cairo.
void cairo_heart(cairo_surface_t *s, const Heart &ht, cairo_font_options_t *opts) {
    POINT pts[50];
    cairo_t *cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    ComputeBodyPoints(pts, ht.x, ht.y, ht.xsz, ht.ysz);
    path(cr, pts, HEART_BODY_POINTS);
    cairo_close_path(cr);
    source(cr, ht.body);
    cairo_fill(cr);
    // The path is built again because cairo_fill consumed it.
    path(cr, pts, HEART_BODY_POINTS);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    source(cr, ht.edge);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 12);
    cairo_set_font_options(cr, opts);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    int line = 0;
    for (const std::string &text : ht.lines) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, text.c_str(), &te);
        // cairo places text by its baseline while the formula gives the top of the line, hence the
        // added ascent. With ysz 35 the first top lies 3.5 pixels above the anchor, and each
        // further line goes one font height lower.
        cairo_move_to(cr, ht.x - std::floor(te.x_advance / 2),
                      ht.y - 0.1 * ht.ysz + fe.height * line++ + fe.ascent);
        cairo_show_text(cr, text.c_str());
    }
    ComputeBandPoints(pts, ht.x, ht.y, ht.xsz, ht.ysz);
    path(cr, pts, HEART_BAND_POINTS);
    cairo_close_path(cr);
    source(cr, ht.edge);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Finishes any pending drawing on the surface, so that its cost falls inside the baseline's
    // time.
    cairo_surface_flush(s);
}

// Generator states whose tick paints the kind of heart wanted.
std::vector<uint32_t> states_for(bool personalised) {
    std::vector<uint32_t> out;
    // The fixed start and step give the same 4096 states in every run. About one state in ten is
    // personalised, so that list takes a scan some nine times longer than the candy one.
    for (uint32_t s = 1; out.size() < 4096; s += 7919) {
        Draws d{s};
        // Skips the draws for x and y; the third one decides the kind of heart.
        d.next(), d.next();
        if ((d.next() % 10 == 0) == personalised) out.push_back(s);
    }
    return out;
}

void heart_tick(benchmark::State &st, bool personalised) {
    int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    HWND hwnd = make_saver(w, h);
    // Set after make_saver, whose start-up resets the settings and would undo it.
    bShowPers = personalised ? 1 : 0;
    std::strcpy(szPersText1, "HAPPY");
    std::strcpy(szPersText2, "VALENTINE'S DAY");
    std::strcpy(szPersText3, "SWEETHEART");
    cairo_surface_t *s = pixels(hwnd);
    cairo_font_options_t *opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_NONE);
    std::vector<uint32_t> states = states_for(personalised);
    double tick = 0, base = 0;
    size_t i = 0;
    for (auto _ : st) {
        uint32_t state = states[i++ % states.size()];
        // Seeding before each tick lets plan replay exactly the draws MoveImage is about to make.
        SeedRandom(state);
        auto t0 = Clock::now();
        MoveImage(hwnd);
        auto t1 = Clock::now();
        // Planning sits between t1 and t2, so its string work counts neither as tick nor as
        // baseline.
        Heart ht = plan(state, w, h);
        auto t2 = Clock::now();
        cairo_heart(s, ht, opts);
        auto t3 = Clock::now();
        // Only the painter's tick is reported as the benchmark's time; the baseline shows up
        // through the counters below.
        st.SetIterationTime(seconds(t0, t1));
        tick += seconds(t0, t1);
        base += seconds(t2, t3);
    }
    cairo_font_options_destroy(opts);
    st.counters["cairo_us"] = benchmark::Counter(base * 1e6 / static_cast<double>(st.iterations()));
    st.counters["ratio"] = benchmark::Counter(base > 0 ? tick / base : 0);
    DestroyWindow(hwnd);
}

// The wipe's outline of radius r around (sx, sy), as its 72 lines: the same points DrawHeart visits.
void cairo_outline(cairo_surface_t *s, int16_t sx, int16_t sy, int16_t radius, int width) {
    cairo_t *cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgb(cr, 0, 0, 0);
    long double r = radius;
    for (int side = -1; side <= 1; side += 2) {
        // The pen starts at the notch: for radius 1005, 0.2955 * 1005 truncates to 296 pixels
        // above the centre.
        int16_t px = sx, py = sy - RealToInt(r * (long double)std::sin(0.3));
        // Strokes every segment on its own and keeps the pen position in px and py, since
        // cairo_stroke clears the path and its current point.
        auto line = [&](int16_t x, int16_t y) {
            cairo_move_to(cr, px, py);
            cairo_line_to(cr, x, y);
            cairo_stroke(cr);
            px = x, py = y;
        };
        // Runs 35 times, from 0.5 to 3.9; with the line to the tip that makes 36 lines a side.
        for (double theta = 0.5; theta < 4.0; theta += 0.1) {
            // The sign of side mirrors the arc. At theta 0.5 and radius 1005 the cosine term is
            // 881 on the left and -881 on the right, so the points lie at sx - 124 and sx + 124.
            int16_t x = RealToInt((long double)(side * -radius) * (long double)std::cos(theta));
            int16_t y = RealToInt(r * (long double)std::sin(theta));
            line(static_cast<int16_t>(sx + x + side * radius), static_cast<int16_t>(sy - y));
        }
        line(sx, static_cast<int16_t>(sy + 3 * radius - radius / 2));
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

void wipe_tick(benchmark::State &st) {
    int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    HWND hwnd = make_saver(w, h);
    cairo_surface_t *s = pixels(hwnd);
    // DrawHeart takes its pen width from this global, here 2 * 20 = 40 pixels. It is set after
    // make_saver because creating the window can draw a growth of its own.
    iHeartInc = 20;
    // DoBlacken grows the radius after drawing, so the 51st outline has grown 50 times: 5 + 1000 =
    // 1005.
    const int16_t radius = 5 + 50 * 20;  // the last outline of a wipe of growth 20
    // Even from the middle of the larger screen the outline runs off the edges: its tip lies 3 *
    // 1005 - 502 = 2513 pixels below the centre.
    int16_t sx = static_cast<int16_t>(w / 2), sy = static_cast<int16_t>(h / 2);
    double tick = 0, base = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        DrawHeart(hwnd, sx, sy, radius);
        auto t1 = Clock::now();
        cairo_outline(s, sx, sy, radius, 2 * iHeartInc);
        auto t2 = Clock::now();
        st.SetIterationTime(seconds(t0, t1));
        tick += seconds(t0, t1);
        base += seconds(t1, t2);
    }
    st.counters["cairo_us"] = benchmark::Counter(base * 1e6 / static_cast<double>(st.iterations()));
    st.counters["ratio"] = benchmark::Counter(base > 0 ? tick / base : 0);
    DestroyWindow(hwnd);
}

}  // namespace

// Args are the screen's width and height. Manual time is needed because each iteration also runs
// the baseline, which the wall clock would include.
BENCHMARK_CAPTURE(heart_tick, candy, false)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(heart_tick, personalised, true)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(wipe_tick)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
