// Shapes on a plain surface, pixel for pixel: rectangles, pixels, one-pixel lines that leave out
// their last pixel, wide pens, polygons by the winding and the alternate rule, and what a DC marks changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "tests/support/image_check.h"

using namespace sweet_test;

namespace {

// The tests draw on a surface painted beforehand with this colour, then compare the pixels with
// the area a shape should cover. No test draws in it, so a pixel that still has it was not
// touched. Canvas paints the same three bytes, and the GetPixel checks spell them as RGB(0x12,
// 0x34, 0x56); all of them must change together.
constexpr uint32_t kSentinel = 0x123456;

// A 40x30 surface filled with a sentinel colour, and a DC on it.
struct Canvas {
    Canvas() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
        cairo_t *cr = cairo_create(surface_);
        // Cairo takes channels from 0 to 1; dividing by 255 makes them come back as exactly these
        // bytes.
        cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Made after the background is painted, and that painting went through cairo, so the DC
        // starts with nothing marked as changed.
        hdc_ = plat::gdi::create_surface_dc(surface_, 96);
    }
    ~Canvas() {
        plat::gdi::delete_surface_dc(hdc_);
        cairo_surface_destroy(surface_);
    }
    // A copy would delete the same DC and destroy the same surface a second time.
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    // Every pixel inside the area has colour `in`, every other pixel is untouched.
    ::testing::AssertionResult exactly(const Area &area, uint32_t in, const std::string &what) {
        // Cairo may hold drawing back; the flush brings it into the pixels before they are read.
        cairo_surface_flush(surface_);
        // The inside is checked first and its failure returned as it is, so the message says which
        // half went wrong.
        auto a = every_pixel(surface_, area, is_colour(in), what + " inside");
        if (!a) return a;
        return every_pixel(surface_, none_of({area}), is_colour(kSentinel), what + " outside");
    }
    cairo_surface_t *surface_;
    HDC hdc_;
};

// Each test is itself a Canvas and uses hdc_ and exactly directly. Tests that loop over cases make
// a separate Canvas for each one, so that no case sees the pixels of the one before.
class GdiShapes : public ::testing::Test, protected Canvas {};

// The area made of just the listed pixels. The list moves into the closure, so the area can
// outlive the call; an empty list matches no pixel.
Area pixels(std::vector<std::pair<int, int>> list) {
    return [list = std::move(list)](int x, int y) {
        for (auto [px, py] : list)
            if (px == x && py == y) return true;
        return false;
    };
}

TEST_F(GdiShapes, FillRectCoversLeftAndTopButNotRightAndBottom) {
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    // Covers columns 3 to 9 and rows 4 to 8, 7 by 5 pixels.
    RECT r{3, 4, 10, 9};
    EXPECT_EQ(FillRect(hdc_, &r, b), 1);
    EXPECT_TRUE(exactly(rect_area(3, 4, 10, 9), 0xFF0000, "rect"));
    // One has no width, the other has its right edge left of its left edge. Neither may paint: the
    // inverted one is not turned round into columns 15 to 19.
    RECT empty{10, 10, 10, 20}, inverted{20, 20, 15, 25};
    FillRect(hdc_, &empty, b);
    FillRect(hdc_, &inverted, b);
    EXPECT_TRUE(exactly(rect_area(3, 4, 10, 9), 0xFF0000, "after empty rects"));
    DeleteObject(b);
}

TEST_F(GdiShapes, RectangleDrawsItsBorderWithThePenAndFillsWithTheBrush) {
    struct Case {
        int16_t pen, brush;
        const char *what;
    } cases[] = {{BLACK_PEN, WHITE_BRUSH, "pen and brush"},
                 {NULL_PEN, WHITE_BRUSH, "no pen"},
                 {BLACK_PEN, NULL_BRUSH, "no brush"}};
    for (const Case &c : cases) {
        Canvas fresh;
        SelectObject(fresh.hdc_, GetStockObject(c.pen));
        SelectObject(fresh.hdc_, GetStockObject(c.brush));
        EXPECT_EQ(Rectangle(fresh.hdc_, 5, 5, 15, 12), TRUE);
        cairo_surface_flush(fresh.surface_);
        // Everything but the interior. Cut with the full rectangle below, it leaves a ring one
        // pixel thick: 10 by 7 less 8 by 5, 30 pixels.
        Area border = none_of({rect_area(6, 6, 14, 11)});
        Area frame = all_of({rect_area(5, 5, 15, 12), border});
        if (c.pen == NULL_PEN) {
            // Without a pen the fill is one pixel smaller on the right and at the bottom.
            EXPECT_TRUE(fresh.exactly(rect_area(5, 5, 14, 11), 0xFFFFFF, c.what));
        } else if (c.brush == NULL_BRUSH) {
            // The interior counts as outside the frame here, so this also proves that the hollow
            // brush left it untouched.
            EXPECT_TRUE(fresh.exactly(frame, 0x000000, c.what));
        } else {
            // Two colours are expected, and exactly knows only one, so border, interior and
            // surroundings are checked apart.
            EXPECT_TRUE(
                every_pixel(fresh.surface_, frame, is_colour(0), std::string(c.what) + " border"));
            EXPECT_TRUE(every_pixel(fresh.surface_, rect_area(6, 6, 14, 11), is_colour(0xFFFFFF),
                                    std::string(c.what) + " inside"));
            EXPECT_TRUE(every_pixel(fresh.surface_, none_of({rect_area(5, 5, 15, 12)}),
                                    is_colour(kSentinel), std::string(c.what) + " outside"));
        }
    }
}

TEST_F(GdiShapes, SetPixelAndGetPixelMeetInTheSameColour) {
    // Three different channels, so that swapping red and blue would show: a COLORREF keeps red in
    // its low byte, while the surface pixel reads 0x010203.
    EXPECT_EQ(SetPixel(hdc_, 7, 3, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(hdc_, 7, 3), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(hdc_, 0, 0), RGB(0x12, 0x34, 0x56));
    EXPECT_TRUE(exactly(pixels({{7, 3}}), 0x010203, "pixel"));
    // Column 40 and row 30 are the first ones past the 40 by 30 surface.
    EXPECT_EQ(SetPixel(hdc_, 40, 0, 0), CLR_INVALID) << "outside the surface";
    EXPECT_EQ(SetPixel(hdc_, -1, 5, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(hdc_, 0, 30), CLR_INVALID);
}

// One-pixel lines light their first pixel and leave out their last, in every direction.
TEST_F(GdiShapes, AOnePixelLineLeavesOutItsLastPixel) {
    struct Case {
        POINT from, to;
        // The pixel left out follows the direction of drawing: from 2 to 6 it is column 6, from 6
        // to 2 it is column 2. A line of no length has only its last pixel, so it lights none.
        std::vector<std::pair<int, int>> lit;
    } cases[] = {
        {{2, 5}, {6, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {{6, 7}, {2, 7}, {{6, 7}, {5, 7}, {4, 7}, {3, 7}}},
        {{9, 2}, {9, 5}, {{9, 2}, {9, 3}, {9, 4}}},
        {{11, 5}, {11, 2}, {{11, 5}, {11, 4}, {11, 3}}},
        {{13, 3}, {13, 3}, {}},
    };
    for (const Case &c : cases) {
        Canvas fresh;
        // No pen is selected, so the line comes out in the DC's default black pen.
        MoveTo(fresh.hdc_, c.from.x, c.from.y);
        EXPECT_EQ(LineTo(fresh.hdc_, c.to.x, c.to.y), TRUE);
        EXPECT_TRUE(fresh.exactly(pixels(c.lit), 0x000000,
                                  "line (" + std::to_string(c.from.x) + ", " +
                                      std::to_string(c.from.y) + ") to (" + std::to_string(c.to.x) +
                                      ", " + std::to_string(c.to.y) + ")"));
    }
}

TEST_F(GdiShapes, MoveToGivesThePreviousPositionAndLineToMovesIt) {
    EXPECT_EQ(MoveTo(hdc_, 4, 5), static_cast<DWORD>(MAKELONG(0, 0)));
    LineTo(hdc_, 10, 5);
    // LineTo leaves the position on its end point, although that pixel is not drawn. x is in the
    // low word and y in the high one.
    EXPECT_EQ(MoveTo(hdc_, 1, 1), static_cast<DWORD>(MAKELONG(10, 5)));
}

TEST_F(GdiShapes, AClosedOnePixelPolylineHasAllItsSides) {
    // Each side omits its last pixel and the next side lights it as its first. The fifth point
    // repeats the first, so the last side ends on a pixel already lit: 6 + 4 + 6 + 4 makes the 20
    // pixels of the ring.
    POINT square[] = {{2, 2}, {8, 2}, {8, 6}, {2, 6}, {2, 2}};
    EXPECT_EQ(Polyline(hdc_, square, 5), TRUE);
    EXPECT_TRUE(
        exactly(all_of({rect_area(2, 2, 9, 7), none_of({rect_area(3, 3, 8, 6)})}), 0, "square"));
}

TEST_F(GdiShapes, AWidePenIsItsWidthAcross) {
    struct Case {
        int16_t width;
        // bottom is the first row not covered. The top is 15 less half the width, rounded down:
        // width 3 covers rows 14 to 16, width 4 rows 13 to 16.
        int top, bottom;  // rows covered in the middle of a line along row 15
    } cases[] = {{2, 14, 16}, {3, 14, 17}, {4, 13, 17}, {6, 12, 18}};
    for (const Case &c : cases) {
        Canvas fresh;
        HPEN pen = CreatePen(PS_SOLID, c.width, RGB(0, 0, 255));
        HGDIOBJ old = SelectObject(fresh.hdc_, pen);
        MoveTo(fresh.hdc_, 5, 15);
        LineTo(fresh.hdc_, 30, 15);
        SelectObject(fresh.hdc_, old);
        DeleteObject(pen);
        cairo_surface_flush(fresh.surface_);
        std::string what = "width " + std::to_string(c.width);
        // Only columns 10 to 25 are examined, well away from the ends at 5 and 30, so the shape of
        // the pen's ends does not matter.
        EXPECT_TRUE(every_pixel(fresh.surface_, rect_area(10, c.top, 26, c.bottom),
                                is_colour(0x0000FF), what));
        EXPECT_TRUE(every_pixel(
            fresh.surface_,
            all_of({rect_area(10, 0, 26, 30), none_of({rect_area(10, c.top, 26, c.bottom)})}),
            is_colour(kSentinel), what + ", beside the line"));
    }
}

TEST_F(GdiShapes, APolygonRegionFillsItsInteriorWithoutTheRightAndBottomEdges) {
    POINT pts[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
    HRGN rgn = CreatePolygonRgn(pts, 4, WINDING);
    HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(hdc_, b);
    // PaintRgn takes the brush selected in the DC, unlike FillRgn, which is handed one.
    EXPECT_EQ(PaintRgn(hdc_, rgn), TRUE);
    SelectObject(hdc_, old);
    EXPECT_TRUE(exactly(rect_area(2, 3, 12, 9), 0x00FF00, "region"));
    // Painting a region leaves the DC's clipping alone.
    RECT beside{20, 20, 25, 25};
    // This box lies wholly outside the region, so it would stay unpainted if the region were still
    // clipping.
    FillRect(hdc_, &beside, b);
    EXPECT_EQ(GetPixel(hdc_, 22, 22), RGB(0, 255, 0));
    DeleteObject(rgn);
    DeleteObject(b);
}

TEST_F(GdiShapes, TheWindingRuleFillsWhatTheAlternateRuleLeavesOpen) {
    // A five-pointed star drawn in one stroke: its centre is wound twice.
    POINT star[] = {{20, 2}, {27, 26}, {8, 11}, {32, 11}, {13, 26}};
    struct Case {
        int16_t mode;
        bool centre_filled;
    } cases[] = {{WINDING, true}, {ALTERNATE, false}};
    for (const Case &c : cases) {
        Canvas fresh;
        HRGN rgn = CreatePolygonRgn(star, 5, c.mode);
        HBRUSH b = CreateSolidBrush(RGB(255, 255, 0));
        EXPECT_EQ(FillRgn(fresh.hdc_, rgn, b), TRUE);
        // The centre is wound twice: not zero, so WINDING fills it, but even, so ALTERNATE leaves
        // it open. The point near the top is wound once and is filled by both.
        EXPECT_EQ(GetPixel(fresh.hdc_, 20, 16) == RGB(255, 255, 0), c.centre_filled)
            << "mode " << c.mode;
        EXPECT_EQ(GetPixel(fresh.hdc_, 20, 5), RGB(255, 255, 0))
            << "a point of the star, mode " << c.mode;
        EXPECT_EQ(GetPixel(fresh.hdc_, 2, 2), RGB(0x12, 0x34, 0x56));
        DeleteObject(rgn);
        DeleteObject(b);
    }
}

TEST_F(GdiShapes, TheHollowBrushPaintsNothing) {
    POINT pts[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
    HRGN rgn = CreatePolygonRgn(pts, 4, WINDING);
    // The hollow brush is tried both ways, selected for PaintRgn and passed to FillRect.
    SelectObject(hdc_, GetStockObject(NULL_BRUSH));
    PaintRgn(hdc_, rgn);
    RECT r{0, 0, 40, 30};
    FillRect(hdc_, &r, GetStockObject(NULL_BRUSH));
    // An area that holds no pixel makes the outside check cover the whole surface; the colour 0 is
    // compared with nothing.
    EXPECT_TRUE(exactly([](int, int) { return false; }, 0, "nothing"));
    DeleteObject(rgn);
}

TEST_F(GdiShapes, TheDcMarksWhatItChangedAndNothingElse) {
    EXPECT_TRUE(plat::gdi::dirty_rect(hdc_).empty());
    SetPixel(hdc_, 5, 6, 0);
    plat::Rect d = plat::gdi::dirty_rect(hdc_);
    EXPECT_EQ(d.x, 5);
    EXPECT_EQ(d.y, 6);
    EXPECT_EQ(d.w, 1);
    EXPECT_EQ(d.h, 1);
    RECT r{20, 10, 30, 12};
    FillRect(hdc_, &r, GetStockObject(BLACK_BRUSH));
    // One rectangle around both drawings, from (5, 6) to (30, 12), including pixels between them
    // that were not drawn. Reading it earlier did not reset it, or it would now start at (20, 10).
    d = plat::gdi::dirty_rect(hdc_);
    EXPECT_EQ(d.x, 5);
    EXPECT_EQ(d.y, 6);
    EXPECT_EQ(d.x + d.w, 30);
    EXPECT_EQ(d.y + d.h, 12);
}

TEST_F(GdiShapes, TheDeviceTellsItsResolution) {
    EXPECT_EQ(GetDeviceCaps(hdc_, LOGPIXELSY), 96);
    // A second DC on the same surface, with its own resolution; the size it reports is the
    // surface's, in pixels.
    HDC hdc = plat::gdi::create_surface_dc(surface_, 120);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 120);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 40);
    EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 30);
    plat::gdi::delete_surface_dc(hdc);
}

}  // namespace
