// The candy-heart painter: the points the drawing layer receives for the worked examples, the
// random draws per tick, the layers' order and colours on the headless screen, and no leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/core/window_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "settings/settings.h"
#include "tests/support/image_check.h"
#include "tests/support/program_fixture.h"
#include "tests/support/reference_random.h"

using namespace sweet_test;
using plat::gdi::Recorder;

namespace {

// The candy heart anchored at (100, 100), as worked out by hand.
const std::vector<POINT> kBodyAt100 = {
    {100, 100}, {97, 94},   {94, 92},   {92, 91},   {89, 90},   {87, 89},   {85, 90},   {82, 91},
    {79, 92},   {75, 100},  {75, 103},  {75, 107},  {76, 110},  {77, 114},  {78, 117},  {80, 120},
    {83, 124},  {87, 128},  {91, 131},  {100, 135}, {108, 131}, {112, 128}, {116, 124}, {119, 120},
    {121, 117}, {122, 114}, {123, 110}, {124, 107}, {125, 103}, {125, 100}, {120, 92},  {117, 91},
    {114, 90},  {112, 89},  {110, 90},  {107, 91},  {105, 92},  {102, 94},  {100, 100}};
// The first 17 points follow the lower edge of kBodyAt100 from left to right, leaving out (75,
// 107) and (124, 107). The others come back along the band's own lower edge, and the last point
// repeats the first to close the shape. The two tips are index 8 at (100, 135) and index 25 at
// (100, 145).
const std::vector<POINT> kBandAt100 = {
    {75, 103},  {76, 110},  {77, 114},  {78, 117},  {80, 120},  {83, 124},  {87, 128},
    {91, 131},  {100, 135}, {108, 131}, {112, 128}, {116, 124}, {119, 120}, {121, 117},
    {122, 114}, {123, 110}, {125, 103}, {125, 104}, {123, 113}, {122, 118}, {121, 122},
    {119, 127}, {116, 131}, {112, 136}, {108, 140}, {100, 145}, {91, 140},  {87, 136},
    {83, 131},  {80, 127},  {78, 122},  {77, 118},  {76, 113},  {75, 104},  {75, 103}};

// Body and edge colour of each pair, 0x00BBGGRR.
const COLORREF kPairs[6][2] = {{0x000000FF, 0x00000080}, {0x0000FFFF, 0x00008080},
                               {0x00FFFFFF, 0x00C0C0C0}, {0x0000FF00, 0x00008000},
                               {0x00FFFF00, 0x00FF0000}, {0x00FF00FF, 0x00000080}};
const COLORREF kPink = 0x00FF80FF;
// Written as a pixel value and handed to is_colour() as it stands, while kPairs and kPink are
// COLORREFs and go through rgb_of() first.
const uint32_t kTeal = 0x008080;

::testing::AssertionResult same_points(const std::vector<POINT> &got,
                                       const std::vector<POINT> &want) {
    // The sizes must agree before the loop, which indexes both lists by the length of want.
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "expected " << want.size() << " points, got " << got.size();
    for (size_t k = 0; k < want.size(); ++k)
        if (got[k].x != want[k].x || got[k].y != want[k].y)
            return ::testing::AssertionFailure()
                   << "point " << k << ": expected (" << want[k].x << ", " << want[k].y
                   << "), got (" << got[k].x << ", " << got[k].y << ")";
    return ::testing::AssertionSuccess();
}

// The cell of one written line: (x0, y0) is the point given to ExtTextOut, and (x1, y1) is that
// point plus the measured extent.
struct TextBox {
    int x0, y0, x1, y1;
    std::string text;
};

class Candy : public ProgramTest {
  protected:
    // Writes the settings file first, since AppInit starts the program from it. A failing
    // ASSERT_TRUE leaves create() alone; the calling test goes on after it.
    void create(const std::string &settings = "") {
        config.write("[ScreenSaver.Sweetsav]\n" + settings);
        hMainInstance = 1;
        load_strings();
        ASSERT_TRUE(AppInit(1, 0, SW_SHOWNORMAL, nullptr));
    }

    // Seeds the generator so that the next tick anchors its heart at (x, y), with the third
    // draw a multiple of 10 or not, and (for a candy heart) the given colour pair.
    uint32_t aim(int x, int y, bool third_multiple_of_10, int pair = -1) {
        int w = screen_rect.right, h = screen_rect.bottom;
        // The lambda draws in the order the painter does: x, y, the third draw, then the pair. The
        // && chain stops at the first mismatch, and a negative pair skips the fourth draw, so any
        // colour will do. On a screen 320 wide, x = 100 needs a first draw such as 100, 420 or
        // 740.
        auto seed = find_seed([&](ReferenceRandom &r) {
            return r.next() % w == x && r.next() % h == y &&
                   (r.next() % 10 == 0) == third_multiple_of_10 &&
                   (pair < 0 || r.next() % 6 == pair);
        });
        // A missing seed is recorded as a failure, and value_or(0) then lets the test run on with
        // seed 0 instead of reading an empty optional.
        EXPECT_TRUE(seed.has_value()) << "no seed puts a heart at (" << x << ", " << y << ")";
        SeedRandom(seed.value_or(0));
        return seed.value_or(0);
    }

    // The surface behind the saver's own window. The tests read it after MoveImage() and do not
    // destroy it.
    cairo_surface_t *saver_pixels() {
        return plat::backend().surface(plat::find_window(hMainWindow)->native);
    }

    // The cell of every line written, from what the drawing layer was asked to measure and write.
    static std::vector<TextBox> text_boxes(const Recorder &rec) {
        std::vector<TextBox> boxes;
        // Holds the latest measurement, so the pairing rests on a line being measured before it is
        // written. A write with no measurement before it gets a box of no size.
        DWORD extent = 0;
        for (const auto &r : rec.records()) {
            if (r.op == "GetTextExtent") extent = static_cast<DWORD>(r.result);
            if (r.op == "ExtTextOut") {
                int x = r.points[0].x, y = r.points[0].y;
                // The extent packs the width in the low word and the height in the high word. With
                // 0x00100028, a line written at (80, 102) gets the box (80, 102) to (120, 118).
                boxes.push_back(TextBox{x, y, x + LOWORD(extent), y + HIWORD(extent), r.text});
            }
        }
        return boxes;
    }

    // Glyphs may reach a pixel beyond their cell.
    static std::vector<Area> box_areas(const std::vector<TextBox> &boxes, int margin = 1) {
        // With the default margin, a cell from x 80 to 120 gives an area from 79 to 121, and
        // likewise in y.
        std::vector<Area> areas;
        for (const TextBox &b : boxes)
            areas.push_back(rect_area(b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin));
        return areas;
    }
};

TEST_F(Candy, TheHeartAt100_100GetsTheWorkedBodyAndBandPoints) {
    create();
    aim(100, 100, false);
    // Made after create() and aim(), so that the records hold the calls of this one tick and none
    // from start-up.
    Recorder rec;
    MoveImage(hMainWindow);
    EXPECT_EQ(xPos, 100);
    EXPECT_EQ(yPos, 100);
    auto regions = rec.of("CreatePolygonRgn");
    // An ASSERT, because the lines below index both regions. The body comes first and the band
    // second.
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_TRUE(same_points(regions[0].points, kBodyAt100)) << "body";
    EXPECT_EQ(regions[0].args[0], WINDING);
    auto lines = rec.of("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(same_points(lines[0].points, kBodyAt100)) << "outline";
    EXPECT_TRUE(same_points(regions[1].points, kBandAt100)) << "band";
    EXPECT_EQ(regions[1].args[0], WINDING);
}

TEST_F(Candy, ThePersonalisedHeartAt100_100IsTwiceTheSize) {
    create("ShowPersonalized=1\n");
    aim(100, 100, true);
    Recorder rec;
    MoveImage(hMainWindow);
    auto regions = rec.of("CreatePolygonRgn");
    ASSERT_EQ(regions.size(), 2u);
    const auto &body = regions[0].points;
    ASSERT_EQ(body.size(), 39u);
    // Finds the leftmost and rightmost points by x alone. The candy heart reaches 25 pixels to
    // either side of its anchor, from 75 to 125, so twice the size gives 50 to 150.
    auto [lo, hi] =
        std::minmax_element(body.begin(), body.end(), [](POINT a, POINT b) { return a.x < b.x; });
    EXPECT_EQ(lo->x, 50);
    EXPECT_EQ(hi->x, 150);
    EXPECT_EQ(body[19].x, 100);
    // Index 19 is the tip. In kBodyAt100 it lies 35 below the anchor, here 70.
    EXPECT_EQ(body[19].y, 170) << "body tip";
    ASSERT_EQ(regions[1].points.size(), 35u);
    // Index 25 is the lowest point of the band, the one at (100, 145) in kBandAt100.
    EXPECT_EQ(regions[1].points[25].x, 100);
    EXPECT_EQ(regions[1].points[25].y, 190) << "band tip: 70 x depth is just under 91";
}

TEST_F(Candy, AtTheOriginNegativeCoordinatesAreTruncatedTowardZero) {
    create();
    aim(0, 0, false);
    Recorder rec;
    MoveImage(hMainWindow);
    auto regions = rec.of("CreatePolygonRgn");
    ASSERT_FALSE(regions.empty());
    // This is the point at (97, 94) in the heart at (100, 100). Its offset in x lies between -3
    // and -2: added to 100 it gives 97 and a fraction, cut to 97, but from 0 it is cut to -2.
    // Rounding down would give -3 here, and -6 instead of -5 in y.
    EXPECT_EQ(regions[0].points[1].x, -2);
    EXPECT_EQ(regions[0].points[1].y, -5);
    EXPECT_EQ(regions[0].points[0].x, 0);
    // Index 38 is the closing point, which comes back to the anchor like point 0.
    EXPECT_EQ(regions[0].points[38].y, 0);
}

// Which heart a tick paints and how many draws it makes, by the setting and the third draw.
TEST_F(Candy, OnlyTheLowestBitOfTheSettingAndTheThirdDrawMakeAPersonalisedHeart) {
    // The values 2 and 3 tell a test of the lowest bit from a test for non-zero: 2 has that bit
    // clear and paints a candy heart even when the third draw is a multiple of 10, while 3 has it
    // set.
    struct Case {
        int16_t show_pers;
        bool third_multiple_of_10;
        bool personalised;
    } cases[] = {{0, false, false}, {0, true, false}, {1, false, false}, {1, true, true},
                 {2, true, false},  {3, true, true},  {3, false, false}};
    create();
    for (const Case &c : cases) {
        // Set directly in the running program, so one create() serves all the cases.
        bShowPers = c.show_pers;
        uint32_t seed = aim(300, 200, c.third_multiple_of_10);
        Recorder rec;
        MoveImage(hMainWindow);
        int draws = c.personalised ? 4 : 5;
        // Compares the generator's state with a reference moved on by the same number of draws.
        // One draw too many or too few would shift the position of the next heart, even if this
        // one looked right.
        EXPECT_EQ(RandomState(), ReferenceRandom{seed}.after(draws))
            << "bShowPers " << c.show_pers << ": expected " << draws << " draws";
        auto brushes = rec.of("CreateSolidBrush");
        ASSERT_EQ(brushes.size(), 2u);
        auto pens = rec.of("CreatePen");
        ASSERT_EQ(pens.size(), 1u);
        if (c.personalised) {
            EXPECT_EQ(static_cast<COLORREF>(brushes[0].args[0]), kPink)
                << "bShowPers " << c.show_pers;
            EXPECT_EQ(static_cast<COLORREF>(brushes[1].args[0]), kPink);
            EXPECT_EQ(static_cast<COLORREF>(pens[0].args[2]), kPink);
        } else {
            ReferenceRandom r{seed};
            // Skips the draws for x, y and the kind of heart; the fourth, modulo 6, is the row of
            // kPairs. A fourth draw of 20 would give pair 2.
            for (int i = 0; i < 3; ++i) r.next();
            int pair = r.next() % 6;
            EXPECT_EQ(static_cast<COLORREF>(brushes[0].args[0]), kPairs[pair][0])
                << "bShowPers " << c.show_pers;
            EXPECT_EQ(static_cast<COLORREF>(pens[0].args[2]), kPairs[pair][1]);
            // The band's brush takes the edge colour, the same as the pen's, and not the body
            // colour.
            EXPECT_EQ(static_cast<COLORREF>(brushes[1].args[0]), kPairs[pair][1]);
        }
        EXPECT_EQ(pens[0].args[0], PS_SOLID);
        EXPECT_EQ(pens[0].args[1], 2) << "the outline pen is 2 pixels wide";
    }
}

TEST_F(Candy, TheLayersComeInOrderAndEveryObjectIsDeletedAfterItsStep) {
    create();
    aim(400, 300, false);
    // Counted after start-up and before the tick, so objects the program keeps for its whole run
    // do not matter.
    size_t before = plat::gdi::live_object_count();
    Recorder rec;
    MoveImage(hMainWindow);
    std::vector<std::string> drawing;
    for (const auto &r : rec.records())
        if (r.op == "PaintRgn" || r.op == "Polyline" || r.op == "ExtTextOut")
            drawing.push_back(r.op);
    // Four is the least possible: body, outline, one line of text and band. The checks below index
    // the first three.
    ASSERT_GE(drawing.size(), 4u);
    EXPECT_EQ(drawing.front(), "PaintRgn") << "body first";
    EXPECT_EQ(drawing[1], "Polyline") << "then the outline";
    EXPECT_EQ(drawing[2], "ExtTextOut") << "then the text";
    EXPECT_EQ(drawing.back(), "PaintRgn") << "the band last";
    for (const auto &d : rec.of("DeleteObject")) EXPECT_EQ(d.result, TRUE) << "object " << d.handle;
    EXPECT_EQ(plat::gdi::live_object_count(), before);
    EXPECT_EQ(plat::gdi::live_dc_count(), 0u);
    // The device context is the first thing taken and the last given back, so all the drawing
    // falls between the two.
    ASSERT_EQ(rec.records().front().op, "GetDC");
    EXPECT_EQ(rec.records().back().op, "ReleaseDC");
}

// The six colour pairs on the headless screen: body, outline, band, text and the untouched rest.
TEST_F(Candy, ARenderedCandyHeartHasItsColoursWhereTheyBelong) {
    for (int pair = 0; pair < 6; ++pair) {
        SCOPED_TRACE("colour pair " + std::to_string(pair));
        // A fresh screen for each heart, small enough to check every pixel.
        plat::headless::Options small;
        small.width = 320;
        small.height = 240;
        screen(small);
        create();
        // Seeds right before the tick. A draw taken between aim() and MoveImage() would move the
        // heart or change its colours.
        aim(100, 100, false, pair);
        Recorder rec;
        MoveImage(hMainWindow);
        cairo_surface_t *s = saver_pixels();
        auto boxes = text_boxes(rec);
        ASSERT_FALSE(boxes.empty());
        uint32_t body = rgb_of(kPairs[pair][0]), edge = rgb_of(kPairs[pair][1]);
        // Text is painted over the heart, so the colour checks of body and outline leave out the
        // text cells with their margin.
        Area outside_text = none_of(box_areas(boxes));

        // The pen is 2 pixels wide and reaches about 1 pixel into the body, so the check keeps 1.5
        // pixels away from the edge.
        EXPECT_TRUE(every_pixel(s, all_of({polygon_interior(kBodyAt100, 1.5), outside_text}),
                                is_colour(body), "body"));
        // Holds along the lower edge too, where the band is painted over the outline, because both
        // have the same colour.
        EXPECT_TRUE(every_pixel(s, all_of({near_polyline(kBodyAt100, 0.5), outside_text}),
                                is_colour(edge), "outline"));
        EXPECT_TRUE(every_pixel(s, polygon_interior(kBandAt100, 1.0), is_colour(edge), "band"));
        EXPECT_TRUE(
            every_pixel(s, outside_text, is_not_colour(0x000000), "black only in the text lines"));
        // No pair contains black, so black pixels in a cell are glyphs. A count strictly between 0
        // and the cell's total rules out both a missing line and a filled rectangle.
        for (const TextBox &b : boxes) {
            int total = 0;
            int black =
                count_pixels(s, rect_area(b.x0, b.y0, b.x1, b.y1), is_colour(0x000000), &total);
            EXPECT_GT(black, 0) << "line \"" << b.text << "\" shows no glyph";
            EXPECT_LT(black, total) << "line \"" << b.text << "\" is a solid block";
        }
        // The body is grown by 2 pixels to take in the outline, and the text cells are added since
        // a line may be wider than the heart. What remains must be untouched background.
        std::vector<Area> heart = {polygon_grown(kBodyAt100, 2), polygon_grown(kBandAt100, 1)};
        for (const Area &a : box_areas(boxes)) heart.push_back(a);
        EXPECT_TRUE(every_pixel(s, none_of(heart), is_colour(kTeal), "background"));
    }
}

class PersonalisedLines : public Candy {
  protected:
    void paint(const char *l1, const char *l2, const char *l3, std::vector<TextBox> &boxes,
               std::vector<POINT> &body, std::vector<POINT> &band) {
        create("ShowPersonalized=1\n");
        // The lines are put in place after create(), so that starting the program cannot overwrite
        // them.
        std::strcpy(szPersText1, l1);
        std::strcpy(szPersText2, l2);
        std::strcpy(szPersText3, l3);
        aim(300, 200, true);
        Recorder rec;
        MoveImage(hMainWindow);
        boxes = text_boxes(rec);
        auto regions = rec.of("CreatePolygonRgn");
        // On failure this leaves paint() alone, with body and band still empty in the calling
        // test.
        ASSERT_EQ(regions.size(), 2u);
        body = regions[0].points;
        band = regions[1].points;
    }
};

TEST_F(PersonalisedLines, APersonalisedHeartIsPinkThroughoutWithItsThreeLines) {
    std::vector<TextBox> boxes;
    std::vector<POINT> body, band;
    paint("ROSES", "ARE", "RED", boxes, body, band);
    cairo_surface_t *s = saver_pixels();
    ASSERT_EQ(boxes.size(), 3u);
    uint32_t pink = rgb_of(kPink);
    Area outside_text = none_of(box_areas(boxes));
    // Body, outline and band share one colour here, so their order cannot be told from the pixels;
    // the shapes are still checked one by one.
    EXPECT_TRUE(every_pixel(s, all_of({polygon_interior(body, 1.5), outside_text}), is_colour(pink),
                            "body"));
    EXPECT_TRUE(every_pixel(s, all_of({near_polyline(body, 0.5), outside_text}), is_colour(pink),
                            "outline"));
    EXPECT_TRUE(every_pixel(s, polygon_interior(band, 1.0), is_colour(pink), "band"));
    const char *want[] = {"ROSES", "ARE", "RED"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].text, want[i]);
        EXPECT_GT(count_pixels(s, rect_area(boxes[i].x0, boxes[i].y0, boxes[i].x1, boxes[i].y1),
                               is_colour(0)),
                  0)
            << "line " << i + 1 << " shows no glyph";
    }
    EXPECT_TRUE(
        every_pixel(s, outside_text, is_not_colour(0x000000), "black only in the text lines"));
}

TEST_F(PersonalisedLines, AnEmptyLineLeavesItsSlotEmptyAndTheThirdKeepsItsPlace) {
    std::vector<TextBox> boxes;
    std::vector<POINT> body, band;
    paint("FIRST", "", "THIRD", boxes, body, band);
    cairo_surface_t *s = saver_pixels();
    ASSERT_EQ(boxes.size(), 3u);
    // The line height is taken from the first cell. If it were 16, the first line would start at
    // 202 and the third at 234.
    int h = boxes[0].y1 - boxes[0].y0;
    EXPECT_EQ(boxes[0].y0, 200 + 2) << "the first line's top is 2 pixels below the anchor";
    EXPECT_EQ(boxes[2].y0, boxes[0].y0 + 2 * h)
        << "the third line is two line heights below the first";
    // The empty line is still measured and written, which is why there are three boxes and the
    // third line keeps index 2.
    EXPECT_EQ(boxes[1].text, "");
    // No glyph between the first and the third line.
    EXPECT_TRUE(every_pixel(s, rect_area(300 - 45, boxes[0].y1 + 1, 300 + 45, boxes[2].y0 - 1),
                            is_not_colour(0x000000), "second slot"));
}

// A long run of both modes leaves the drawing-object table as it found it.
TEST_F(Candy, ASaverRunOf100000TicksLeaksNoDrawingObject) {
    create(
        "Speed=1\nShowPersonalized=1\nDoBlackHeart=1\nPersText1=ONE\nPersText2=TWO\nPersText3="
        "THREE\n");
    // The baselines are taken after start-up, so what the program holds for its whole run is not
    // counted as a leak.
    size_t objects = plat::gdi::live_object_count(), dcs = plat::gdi::live_dc_count();
    int ticks = 0;
    MSG m;
    // GetMessage returns 0 on WM_QUIT, so a saver that ends early stops the loop and fails the
    // count below instead of hanging.
    while (ticks < 100000 && GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
        // Other messages pass through the loop as well; a tick is a timer message for the saver's
        // window.
        if (m.message == WM_TIMER && m.hwnd == hMainWindow) ++ticks;
    }
    EXPECT_EQ(ticks, 100000);
    EXPECT_EQ(plat::gdi::live_object_count(), objects);
    EXPECT_EQ(plat::gdi::live_dc_count(), dcs);
    // Handles are still to be had after hundreds of thousands were made and freed.
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_NE(pen, 0);
    DeleteObject(pen);
}

}  // namespace
