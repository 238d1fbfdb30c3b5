// Shapes drawn again from their kept coverage, and wide segments outlined by the layer itself,
// light exactly the pixels cairo lights for them: at many places, across the edges and clipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "animation/hearts.h"
#include "platform/gdi/gdi_internal.h"

namespace {

constexpr int kW = 320, kH = 240;

// A surface whose every pixel differs from its neighbours, so a pixel written wrongly shows.
cairo_surface_t *patterned() {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    auto *d = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s));
    int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) d[y * stride + x] = 0x00010203u * static_cast<uint32_t>(x ^ y);
    cairo_surface_mark_dirty(s);
    return s;
}

void source(cairo_t *cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The reference: the same shapes as the drawing layer asks of cairo, straight on a context.
void cairo_fill_points(cairo_t *cr, const POINT *p, int n, COLORREF c) {
    cairo_new_path(cr);
    cairo_move_to(cr, p[0].x, p[0].y);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, p[i].x, p[i].y);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    source(cr, c);
    cairo_fill(cr);
}

void cairo_stroke_points(cairo_t *cr, const POINT *p, int n, int width, COLORREF c) {
    double off = (width % 2) ? 0.5 : 0.0;
    cairo_new_path(cr);
    cairo_move_to(cr, p[0].x + off, p[0].y + off);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, p[i].x + off, p[i].y + off);
    cairo_set_line_width(cr, width + 0.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    source(cr, c);
    cairo_stroke(cr);
}

void cairo_text(cairo_t *cr, const plat::gdi::FontFace &f, int x, int y, const std::string &s,
                const RECT *clip) {
    std::vector<cairo_glyph_t> glyphs;
    double pen = 0;
    for (unsigned char ch : s) {
        glyphs.push_back(cairo_glyph_t{f.glyphs[ch].index, x + pen, double(y + f.ascent)});
        pen += f.glyphs[ch].advance;
    }
    cairo_save(cr);
    if (clip) {
        cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left,
                        clip->bottom - clip->top);
        cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_scaled_font(cr, f.scaled);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_restore(cr);
}

// The first pixel where the two surfaces differ, as text; empty when they are the same.
std::string first_difference(cairo_surface_t *a, cairo_surface_t *b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    auto *pa = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(a));
    auto *pb = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(b));
    int stride = cairo_image_surface_get_stride(a) / 4;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (pa[y * stride + x] != pb[y * stride + x]) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d, %d): %08x, cairo %08x", x, y,
                              pa[y * stride + x], pb[y * stride + x]);
                return buf;
            }
    return {};
}

struct Surfaces {
    cairo_surface_t *layer = patterned(), *ref = patterned();
    HDC hdc = plat::gdi::create_surface_dc(layer, 96);
    cairo_t *cr = cairo_create(ref);
    Surfaces() {
        // As a DC on the whole surface sets its context up.
        cairo_rectangle(cr, 0, 0, kW, kH);
        cairo_clip(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Surfaces() {
        cairo_destroy(cr);
        plat::gdi::delete_surface_dc(hdc);
        cairo_surface_destroy(layer);
        cairo_surface_destroy(ref);
    }
};

// Arial Bold of the given height selected into a DC for transparent text, as the saver writes
// its sayings, and put back at the end.
struct SelectedFont {
    HDC hdc;
    HFONT font, old;
    std::shared_ptr<const plat::gdi::FontFace> face;
    SelectedFont(HDC dc, int16_t height) : hdc(dc) {
        LOGFONT lf{};
        lf.lfHeight = height;
        std::strcpy(lf.lfFaceName, "Arial Bold");
        font = CreateFontIndirect(&lf);
        face = plat::gdi::resolve_font(lf);
        old = static_cast<HFONT>(SelectObject(hdc, font));
        SetBkMode(hdc, TRANSPARENT);
    }
    ~SelectedFont() {
        SelectObject(hdc, old);
        DeleteObject(font);
    }
};

// A context on the reference surface set up as a DC moved by (ox, oy) and clipped sets its own.
cairo_t *moved_context(cairo_surface_t *ref, int ox, int oy, const plat::Rect &clip) {
    cairo_t *cr = cairo_create(ref);
    cairo_rectangle(cr, clip.x, clip.y, clip.w, clip.h);
    cairo_clip(cr);
    cairo_translate(cr, ox, oy);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return cr;
}

// A heart of either size at many places, each place drawn by the layer and by cairo; the same
// places come round again so that most of the layer's shapes come from their kept coverage.
TEST(GdiCoverage, HeartsAtManyPlacesMatchCairoPixelForPixel) {
    Surfaces s;
    SelectedFont font(s.hdc, -12);
    ASSERT_TRUE(font.face && font.face->scaled);
    const char *texts[] = {"BE", "MINE", "U R A", "VALENTINE'S DAY", "#1"};

    std::mt19937 gen(19);
    std::uniform_int_distribution<int> px(-60, kW + 40), py(-50, kH + 30), pick(0, 5);
    std::vector<POINT> places;
    for (int i = 0; i < 60; ++i) places.push_back(POINT{int16_t(px(gen)), int16_t(py(gen))});
    // Right at the corners too, where truncation toward zero bends the shape.
    for (int16_t v : {-26, -25, -3, -1, 0, 1, 2, 24, 25})
        places.push_back(POINT{v, v}), places.push_back(POINT{int16_t(kW - 1), v});

    POINT pts[50];
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < places.size(); ++i) {
            int16_t x = places[i].x, y = places[i].y;
            bool big = (i + round) % 4 == 0;
            int16_t xsz = big ? 50 : 25, ysz = big ? 70 : 35;
            COLORREF body = heart_colors[pick(gen)][0], edge = heart_colors[pick(gen)][1];
            std::string text = texts[(i + round) % 5];

            ComputeBodyPoints(pts, x, y, xsz, ysz);
            HBRUSH br = CreateSolidBrush(body);
            HBRUSH old = static_cast<HBRUSH>(SelectObject(s.hdc, br));
            HRGN rgn = CreatePolygonRgn(pts, HEART_BODY_POINTS, WINDING);
            PaintRgn(s.hdc, rgn);
            DeleteObject(rgn);
            SelectObject(s.hdc, old);
            DeleteObject(br);
            cairo_fill_points(s.cr, pts, HEART_BODY_POINTS, body);
            ASSERT_EQ(first_difference(s.layer, s.ref), "")
                << "body, round " << round << ", heart " << i << " at (" << x << ", " << y << ")";

            HPEN pen = CreatePen(PS_SOLID, 2, edge);
            HPEN old_pen = static_cast<HPEN>(SelectObject(s.hdc, pen));
            Polyline(s.hdc, pts, HEART_BODY_POINTS);
            SelectObject(s.hdc, old_pen);
            DeleteObject(pen);
            cairo_stroke_points(s.cr, pts, HEART_BODY_POINTS, 2, edge);
            ASSERT_EQ(first_difference(s.layer, s.ref), "")
                << "outline, round " << round << ", heart " << i << " at (" << x << ", " << y
                << ")";

            int16_t tx = static_cast<int16_t>(x - 12), ty = static_cast<int16_t>(y - 4);
            RECT clip{static_cast<int16_t>(x - 5), static_cast<int16_t>(y - 2),
                      static_cast<int16_t>(x + 9), static_cast<int16_t>(y + 6)};
            bool clipped = i % 3 == 0;
            ExtTextOut(s.hdc, tx, ty, clipped ? ETO_CLIPPED : 0, clipped ? &clip : nullptr,
                       text.c_str(), static_cast<UINT>(text.size()), nullptr);
            cairo_text(s.cr, *font.face, tx, ty, text, clipped ? &clip : nullptr);
            ASSERT_EQ(first_difference(s.layer, s.ref), "")
                << "text, round " << round << ", heart " << i << " at (" << x << ", " << y << ")";

            ComputeBandPoints(pts, x, y, xsz, ysz);
            br = CreateSolidBrush(edge);
            old = static_cast<HBRUSH>(SelectObject(s.hdc, br));
            rgn = CreatePolygonRgn(pts, HEART_BAND_POINTS, WINDING);
            PaintRgn(s.hdc, rgn);
            DeleteObject(rgn);
            SelectObject(s.hdc, old);
            DeleteObject(br);
            cairo_fill_points(s.cr, pts, HEART_BAND_POINTS, edge);

            std::string diff = first_difference(s.layer, s.ref);
            ASSERT_EQ(diff, "") << "band, round " << round << ", heart " << i << " at (" << x
                                << ", " << y << ")" << (big ? ", double size" : "");
        }
    EXPECT_GT(plat::gdi::cached_shape_count(), 0u) << "no shape was kept";
}

// Hearts and their lines of text that the clipping of a moved DC cuts, at every offset across
// each side and the corners: cairo clips a fill's or a stroke's edges before filling them, which
// moves pixels along the cut, while glyphs are written through the clip. Each is drawn twice,
// the second time from what the first kept.
TEST(GdiCoverage, HeartsCutByTheClipMatchCairo) {
    Surfaces s;
    const int ox = 23, oy = 17;
    const plat::Rect clip{40, 30, 230, 170};
    plat::gdi::Dc &dc = *plat::gdi::find<plat::gdi::Dc>(s.hdc);
    dc.origin_x = ox;
    dc.origin_y = oy;
    dc.clip = clip;
    cairo_t *cr = moved_context(s.ref, ox, oy, clip);
    SelectedFont font(s.hdc, -12);
    ASSERT_TRUE(font.face && font.face->scaled);

    // The clip's sides in the DC's coordinates.
    const int left = clip.x - ox, top = clip.y - oy, right = left + clip.w, bottom = top + clip.h;
    std::vector<POINT> places;
    for (int d = -60; d <= 60; ++d) {
        places.push_back(POINT{int16_t(left + d), int16_t(top + 80)});
        places.push_back(POINT{int16_t(right + d), int16_t(top + 90)});
        places.push_back(POINT{int16_t(left + 100), int16_t(top + d)});
        places.push_back(POINT{int16_t(left + 120), int16_t(bottom + d)});
        if (d % 7 == 0) {
            places.push_back(POINT{int16_t(left + d), int16_t(top + d)});
            places.push_back(POINT{int16_t(right + d), int16_t(bottom - d)});
        }
    }
    POINT pts[50];
    HPEN pen = CreatePen(PS_SOLID, 2, 0x00000080);
    HBRUSH body = CreateSolidBrush(0x000000FF), band = CreateSolidBrush(0x00000080);
    auto fill = [&](HBRUSH br, const POINT *p, int n) {
        HBRUSH old = static_cast<HBRUSH>(SelectObject(s.hdc, br));
        HRGN rgn = CreatePolygonRgn(p, static_cast<int16_t>(n), WINDING);
        PaintRgn(s.hdc, rgn);
        DeleteObject(rgn);
        SelectObject(s.hdc, old);
    };
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < places.size(); ++i) {
            bool big = i % 5 == 0;
            int16_t x = places[i].x, y = places[i].y, xsz = big ? 50 : 25, ysz = big ? 70 : 35;
            ComputeBodyPoints(pts, x, y, xsz, ysz);
            fill(body, pts, HEART_BODY_POINTS);
            cairo_fill_points(cr, pts, HEART_BODY_POINTS, 0x000000FF);
            HPEN old_pen = static_cast<HPEN>(SelectObject(s.hdc, pen));
            Polyline(s.hdc, pts, HEART_BODY_POINTS);
            SelectObject(s.hdc, old_pen);
            cairo_stroke_points(cr, pts, HEART_BODY_POINTS, 2, 0x00000080);
            const char *text = i % 2 ? "BE MINE" : "U R A";
            int16_t tx = static_cast<int16_t>(x - 20), ty = static_cast<int16_t>(y - 6);
            ExtTextOut(s.hdc, tx, ty, 0, nullptr, text, static_cast<UINT>(std::strlen(text)),
                       nullptr);
            cairo_text(cr, *font.face, tx, ty, text, nullptr);
            ComputeBandPoints(pts, x, y, xsz, ysz);
            fill(band, pts, HEART_BAND_POINTS);
            cairo_fill_points(cr, pts, HEART_BAND_POINTS, 0x00000080);
            ASSERT_EQ(first_difference(s.layer, s.ref), "")
                << "pass " << pass << ", heart at (" << x << ", " << y << ")"
                << (big ? ", double size" : "");
        }
    // The DC's own cairo context is made only for a shape drawn by cairo.
    EXPECT_EQ(dc.cr.get(), nullptr) << "a cut shape was left to cairo";
    DeleteObject(pen);
    DeleteObject(body);
    DeleteObject(band);
    cairo_destroy(cr);
}

// Lines of text written again at other places come from their kept coverage, and light the
// pixels cairo lights for them.
TEST(GdiCoverage, LinesOfTextWrittenAgainMatchCairo) {
    Surfaces s;
    SelectedFont font(s.hdc, -15);
    ASSERT_TRUE(font.face && font.face->scaled);
    const std::string texts[] = {"SWEET", "PEA", "I'M", "THERE", "HAPPY", "EZ 2"};
    std::size_t before = plat::gdi::cached_shape_count();
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 30; ++k) {
            const std::string &t = texts[k % 5 == 0 ? k / 5 : (k + round) % 6];
            int16_t x = static_cast<int16_t>(30 + (k * 37 + round * 11) % 250);
            int16_t y = static_cast<int16_t>(20 + (k * 23 + round * 7) % 190);
            // Every fifth line across an edge of the surface, the same line each round.
            const POINT cut[] = {{-20, 50},     {kW - 15, 90}, {100, -8},
                                 {200, kH - 6}, {-9, -5},      {kW - 30, kH - 4}};
            if (k % 5 == 0) x = cut[k / 5].x, y = cut[k / 5].y;
            ExtTextOut(s.hdc, x, y, 0, nullptr, t.c_str(), static_cast<UINT>(t.size()), nullptr);
            cairo_text(s.cr, *font.face, x, y, t, nullptr);
            ASSERT_EQ(first_difference(s.layer, s.ref), "")
                << "\"" << t << "\" at (" << x << ", " << y << "), round " << round;
        }
    EXPECT_GE(plat::gdi::cached_shape_count(), before + 6) << "the lines were not kept";
}

// Wide closed strokes and odd widths, which sit on pixel centres, kept the same way.
TEST(GdiCoverage, OddAndEvenPensOnPolygonsMatchCairo) {
    Surfaces s;
    const POINT star[] = {{0, -20}, {6, -6},   {21, -6}, {9, 3},    {13, 18},
                          {0, 9},   {-13, 18}, {-9, 3},  {-21, -6}, {-6, -6}};
    POINT pts[11];
    for (int round = 0; round < 3; ++round)
        for (int width : {2, 3, 5}) {
            for (int k = 0; k < 12; ++k) {
                int16_t ox = static_cast<int16_t>(-10 + k * 29),
                        oy = static_cast<int16_t>(5 + 40 * (width % 4));
                for (int j = 0; j < 10; ++j)
                    pts[j] = POINT{static_cast<int16_t>(star[j].x + ox),
                                   static_cast<int16_t>(star[j].y + oy)};
                pts[10] = pts[0];
                HPEN pen = CreatePen(PS_SOLID, static_cast<int16_t>(width), 0x00336699);
                HPEN old = static_cast<HPEN>(SelectObject(s.hdc, pen));
                Polyline(s.hdc, pts, 11);
                SelectObject(s.hdc, old);
                DeleteObject(pen);
                cairo_stroke_points(s.cr, pts, 11, width, 0x00336699);
                std::string diff = first_difference(s.layer, s.ref);
                ASSERT_EQ(diff, "") << "width " << width << ", star " << k << ", round " << round;
            }
        }
}

// Single wide segments (the wipe's) are outlined and filled by the layer, not by cairo: every
// direction, length and width, odd widths on pixel centres, dots, and segments that the edges
// of the surface cut, where cairo clips the outline before filling it.
TEST(GdiCoverage, WideSegmentsMatchCairoPixelForPixel) {
    Surfaces s;
    std::mt19937 gen(23);
    std::uniform_int_distribution<int> px(-40, kW + 40), py(-40, kH + 40), len(-90, 90),
        pen_width(2, 41), colour(0, 0xFFFFFF);
    struct Case {
        POINT a, b;
        int width;
    };
    std::vector<Case> cases = {{{100, 100}, {100, 100}, 2},  {{100, 100}, {100, 100}, 9},
                               {{60, 60}, {160, 60}, 36},    {{60, 60}, {60, 160}, 35},
                               {{200, 50}, {140, 130}, 36},  {{30, 200}, {31, 120}, 18},
                               {{150, 120}, {151, 121}, 40}, {{150, 120}, {149, 119}, 3},
                               {{5, 5}, {40, 20}, 20},       {{kW - 3, 100}, {kW + 30, 140}, 12}};
    for (int i = 0; i < 1500; ++i) {
        POINT a{int16_t(px(gen)), int16_t(py(gen))};
        int dx = i % 7 == 0 ? 0 : len(gen), dy = i % 11 == 0 ? 0 : len(gen);
        cases.push_back(Case{a, POINT{int16_t(a.x + dx), int16_t(a.y + dy)}, pen_width(gen)});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        COLORREF col = static_cast<COLORREF>(colour(gen));
        HPEN pen = CreatePen(PS_SOLID, static_cast<int16_t>(c.width), col);
        HPEN old = static_cast<HPEN>(SelectObject(s.hdc, pen));
        MoveTo(s.hdc, c.a.x, c.a.y);
        LineTo(s.hdc, c.b.x, c.b.y);
        SelectObject(s.hdc, old);
        DeleteObject(pen);
        POINT seg[2] = {c.a, c.b};
        cairo_stroke_points(s.cr, seg, 2, c.width, col);
        ASSERT_EQ(first_difference(s.layer, s.ref), "")
            << "segment " << i << ": (" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", "
            << c.b.y << "), width " << c.width;
    }
}

// A DC whose client area is moved on its surface and clipped to part of it: cairo then strokes
// through a translated context, whose directions it normalizes twice, and clips to the DC.
TEST(GdiCoverage, WideSegmentsThroughAMovedAndClippedDcMatchCairo) {
    Surfaces s;
    const int ox = 37, oy = 21;
    const plat::Rect clip{20, 10, 250, 200};
    plat::gdi::Dc dc;
    dc.surface = s.layer;
    dc.origin_x = ox;
    dc.origin_y = oy;
    dc.clip = clip;
    cairo_t *cr = moved_context(s.ref, ox, oy, clip);
    std::mt19937 gen(29);
    std::uniform_int_distribution<int> px(-60, 260), py(-50, 210), len(-70, 70), pen_width(2, 40);
    for (int i = 0; i < 800; ++i) {
        POINT a{int16_t(px(gen)), int16_t(py(gen))};
        POINT b{int16_t(a.x + len(gen)), int16_t(a.y + (i % 9 == 0 ? 0 : len(gen)))};
        int width = pen_width(gen);
        plat::gdi::Pen pen{PS_SOLID, static_cast<int16_t>(width), 0x00804020};
        POINT seg[2] = {a, b};
        plat::gdi::stroke_polyline(dc, seg, 2, pen);
        cairo_stroke_points(cr, seg, 2, width, 0x00804020);
        ASSERT_EQ(first_difference(s.layer, s.ref), "")
            << "segment " << i << ": (" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y
            << "), width " << width;
    }
    cairo_destroy(cr);
}

// A segment marks as changed only what it changed: nothing where every pixel had its colour
// already, and where some had not, rectangles that hold each of them and little else.
TEST(GdiCoverage, AWideSegmentMarksOnlyThePixelsItChanged) {
    if (!plat::gdi::round_segments_drawn_here()) GTEST_SKIP() << "cairo draws the segments";
    Surfaces s;
    HPEN pen = CreatePen(PS_SOLID, 12, 0x00000000);
    HPEN old = static_cast<HPEN>(SelectObject(s.hdc, pen));
    MoveTo(s.hdc, 40, 40);
    LineTo(s.hdc, 200, 120);
    plat::Rect first = plat::gdi::dirty_rect(s.hdc);
    EXPECT_FALSE(first.empty());

    // Again on a fresh DC: the same pixels, all black already.
    HDC again = plat::gdi::create_surface_dc(s.layer, 96);
    SelectObject(again, pen);
    MoveTo(again, 40, 40);
    LineTo(again, 200, 120);
    EXPECT_TRUE(plat::gdi::dirty_rect(again).empty());

    // Longer by 30 pixels: only the new end changed.
    cairo_surface_flush(s.layer);
    const int stride = cairo_image_surface_get_stride(s.layer) / 4;
    auto *px = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s.layer));
    std::vector<uint32_t> before(px, px + stride * kH);
    MoveTo(again, 40, 40);
    LineTo(again, 260, 150);
    plat::Rect r = plat::gdi::dirty_rect(again);
    cairo_surface_flush(s.layer);
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (px[y * stride + x] != before[y * stride + x]) {
                ++changed;
                ASSERT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
                    << "(" << x << ", " << y << ") changed outside the marked rectangle";
            }
    EXPECT_GT(changed, 0);
    EXPECT_GE(r.x, 190) << "the part drawn before was marked again";

    // A long slanted segment on pixels of other colours is marked in bands of rows along it,
    // not as one box: its 200 by 200 box holds 40,000 pixels, the segment some 3,500.
    HDC fresh = plat::gdi::create_surface_dc(s.layer, 96);
    SelectObject(fresh, pen);
    MoveTo(fresh, 20, 230);
    LineTo(fresh, 220, 30);
    long marked = 0;
    for (const plat::Rect &part : plat::gdi::find<plat::gdi::Dc>(fresh)->dirty_parts)
        marked += long{part.w} * part.h;
    EXPECT_GT(marked, 3500);
    EXPECT_LT(marked, 20000) << "the segment was marked as one box";
    plat::gdi::delete_surface_dc(fresh);

    // Rows narrower than sixteen pixels mark just the pixels that changed too: on black, a
    // column of ten white pixels inside a narrow upright segment is all it marks.
    HDC narrow = plat::gdi::create_surface_dc(s.layer, 96);
    RECT all{0, 0, kW, kH};
    FillRect(narrow, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    for (int16_t y = 50; y < 60; ++y) SetPixel(narrow, 98, y, RGB(255, 255, 255));
    plat::gdi::delete_surface_dc(narrow);
    HPEN thin = CreatePen(PS_SOLID, 6, 0x00000000);
    narrow = plat::gdi::create_surface_dc(s.layer, 96);
    HGDIOBJ was = SelectObject(narrow, thin);
    MoveTo(narrow, 100, 40);
    LineTo(narrow, 100, 80);
    plat::Rect column = plat::gdi::dirty_rect(narrow);
    EXPECT_TRUE(column.x == 98 && column.y == 50 && column.w == 1 && column.h == 10)
        << "marked " << column.x << "," << column.y << " " << column.w << "x" << column.h;
    SelectObject(narrow, was);
    plat::gdi::delete_surface_dc(narrow);
    DeleteObject(thin);
    SelectObject(again, old);
    plat::gdi::delete_surface_dc(again);
    SelectObject(s.hdc, old);
    DeleteObject(pen);
}

}  // namespace
