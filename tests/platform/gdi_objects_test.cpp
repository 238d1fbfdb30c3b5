// The drawing layer's handle table: stock objects, selection, deletion, bad handles, and 16-bit
// handles that keep coming after hundreds of thousands of objects.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "tests/support/session_scope.h"

namespace {

// Hands each test a fresh session and a DC on a 16 by 16 surface. The tests make, select and
// delete objects through the GDI calls, and several then read live_object_count to see what the
// table still holds. The open DC does not add to that count, so zero means that a test has given
// back what it made.
class GdiObjects : public ::testing::Test {
    sweet_test::SessionScope session_;  // first: made before the DC, ended after it

  protected:
    GdiObjects() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
        hdc_ = plat::gdi::create_surface_dc(surface_);
    }
    ~GdiObjects() override {
        // The DC draws on the surface, so it goes first.
        plat::gdi::delete_surface_dc(hdc_);
        cairo_surface_destroy(surface_);
    }
    cairo_surface_t *surface_;
    HDC hdc_;
};

TEST_F(GdiObjects, StockObjectsAreFixedUncountedAndSurviveDeletion) {
    const int16_t stock[] = {WHITE_BRUSH, LTGRAY_BRUSH,  GRAY_BRUSH, DKGRAY_BRUSH,
                             BLACK_BRUSH, NULL_BRUSH,    WHITE_PEN,  BLACK_PEN,
                             NULL_PEN,    ANSI_VAR_FONT, SYSTEM_FONT};
    std::set<HGDIOBJ> seen;
    for (int16_t s : stock) {
        HGDIOBJ h = GetStockObject(s);
        EXPECT_NE(h, 0) << "stock object " << s;
        EXPECT_EQ(GetStockObject(s), h) << "the same handle every time";
        // insert gives false in second when the handle came up before, which catches two stock
        // numbers answering with one object.
        EXPECT_TRUE(seen.insert(h).second) << "stock object " << s << " shares a handle";
        EXPECT_EQ(DeleteObject(h), TRUE);
        EXPECT_EQ(GetStockObject(s), h) << "deleting a stock object does nothing";
    }
    // 9 falls in the gap between NULL_PEN, 8, and the first stock font, 10.
    EXPECT_EQ(GetStockObject(9), 0) << "no such stock object";
    EXPECT_EQ(GetStockObject(-1), 0);
    EXPECT_EQ(plat::gdi::live_object_count(), 0u);
}

TEST_F(GdiObjects, ADcStartsWithTheBlackPenTheWhiteBrushAndTheSystemFont) {
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBRUSH brush = CreateSolidBrush(0);
    LOGFONT lf{};
    lf.lfHeight = -12;
    HFONT font = CreateFontIndirect(&lf);
    // SelectObject returns what was selected before, so the first selection of each kind reveals
    // the DC's default.
    EXPECT_EQ(SelectObject(hdc_, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(hdc_, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(hdc_, font), GetStockObject(SYSTEM_FONT));
    // Each kind has its own slot: selecting one gives back the previous one of that kind.
    EXPECT_EQ(SelectObject(hdc_, GetStockObject(BLACK_PEN)), pen);
    EXPECT_EQ(SelectObject(hdc_, GetStockObject(WHITE_BRUSH)), brush);
    EXPECT_EQ(SelectObject(hdc_, GetStockObject(SYSTEM_FONT)), font);
    EXPECT_EQ(plat::gdi::live_object_count(), 3u);
    // The three were selected out just above; while still in the DC they would refuse deletion.
    for (HGDIOBJ h : {pen, brush, font}) EXPECT_EQ(DeleteObject(h), TRUE);
    EXPECT_EQ(plat::gdi::live_object_count(), 0u);
}

TEST_F(GdiObjects, ASelectedObjectIsNotDeletedUntilItIsSelectedOut) {
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(hdc_, brush);
    EXPECT_EQ(DeleteObject(brush), FALSE);
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(FillRect(hdc_, &r, brush), 1) << "the brush still works";
    EXPECT_EQ(SelectObject(hdc_, old), brush);
    EXPECT_EQ(DeleteObject(brush), TRUE);
    // Nothing was created since the first delete, so the number cannot have passed to a new
    // object.
    EXPECT_EQ(DeleteObject(brush), FALSE) << "a second delete finds nothing";
    EXPECT_EQ(FillRect(hdc_, &r, brush), 0) << "a deleted brush is gone";
}

TEST_F(GdiObjects, BadHandlesAreRefusedHarmlessly) {
    // A live pen and a live region, so that the calls below also meet handles that exist but are
    // of the wrong kind.
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HRGN rgn = CreateRectRgn(0, 0, 4, 4);
    EXPECT_EQ(SelectObject(hdc_, 0), 0);
    EXPECT_EQ(SelectObject(0, pen), 0);
    EXPECT_EQ(SelectObject(pen, pen), 0) << "a pen is no DC";
    EXPECT_EQ(SelectObject(hdc_, hdc_), 0) << "a DC cannot be selected";
    EXPECT_EQ(DeleteObject(0), FALSE);
    EXPECT_EQ(DeleteObject(hdc_), FALSE) << "DCs are released, not deleted";
    // Relies on this number not being among the few handles alive in this test.
    EXPECT_EQ(DeleteObject(0x7777), FALSE);
    EXPECT_EQ(LineTo(pen, 3, 3), FALSE);
    EXPECT_EQ(PaintRgn(hdc_, pen), FALSE) << "a pen is no region";
    EXPECT_EQ(PaintRgn(rgn, rgn), FALSE);
    EXPECT_EQ(GetTextExtent(0, "x", 1), 0u);
    EXPECT_EQ(GetPixel(0, 0, 0), CLR_INVALID);
    // The refusal must leave the DC alone, because the fixture's destructor still deletes it.
    EXPECT_EQ(ReleaseDC(0, hdc_), 0) << "a surface DC is not a window's";
    EXPECT_EQ(GetDeviceCaps(0, LOGPIXELSY), 0);
    DeleteObject(pen);
    DeleteObject(rgn);
}

TEST_F(GdiObjects, HandlesKeepComingAndAFreedOneIsNotHandedOutAgainAtOnce) {
    HPEN first = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(first);
    HPEN second = CreatePen(PS_SOLID, 1, 0);
    EXPECT_NE(second, first) << "a stale handle would name the new pen";
    DeleteObject(second);
    // Two objects a round make 600000, about nine times the 65536 values a 16-bit handle has, so
    // numbers must be reused. ASSERT stops at the first bad round instead of reporting thousands.
    for (int i = 0; i < 300000; ++i) {
        HPEN p = CreatePen(PS_SOLID, 2, 0);
        HBRUSH b = CreateSolidBrush(0);
        ASSERT_NE(p, 0) << "round " << i;
        ASSERT_NE(b, 0) << "round " << i;
        // The pen is still alive when the brush is made, so they may not share a number.
        ASSERT_NE(p, b);
        ASSERT_EQ(DeleteObject(b), TRUE);
        ASSERT_EQ(DeleteObject(p), TRUE);
    }
    EXPECT_EQ(plat::gdi::live_object_count(), 0u);
}

TEST_F(GdiObjects, AFullTableSaysSoWithANullHandle) {
    std::vector<HBRUSH> made;
    std::set<HBRUSH> distinct;
    for (;;) {
        HBRUSH b = CreateSolidBrush(0);
        if (!b) break;
        made.push_back(b);
        distinct.insert(b);
        // Only a null handle ends the loop. This bound, above the 65536 possible values, stops a
        // table that never fills.
        ASSERT_LT(made.size(), 70000u) << "more objects than 16-bit handles";
    }
    EXPECT_GT(made.size(), 10000u);
    EXPECT_EQ(distinct.size(), made.size()) << "every live object has its own handle";
    // A pen is refused as well, although only brushes filled the table: the kinds share the room.
    EXPECT_EQ(CreatePen(PS_SOLID, 1, 0), 0);
    for (HBRUSH b : made) ASSERT_EQ(DeleteObject(b), TRUE);
    EXPECT_EQ(plat::gdi::live_object_count(), 0u);
    EXPECT_NE(CreatePen(PS_SOLID, 1, 0), 0) << "room again";
}

}  // namespace
