// The black-heart wipe: the outline's points for the worked radii, mirrored halves, the pen,
// the random start of a wipe, and a full wipe's solid black heart on the headless screen.
#include <gtest/gtest.h>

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

struct Outline {
    std::vector<POINT> moves;  // where each half starts
    std::vector<POINT> lines;  // every LineTo, in order
};

class Wipe : public ProgramTest {
  protected:
    // The settings and the instance have to be in place before AppInit. The function returns void
    // because ASSERT_TRUE needs that, and a failed assertion leaves create() but not the test that
    // called it.
    void create(const std::string &settings = "") {
        config.write("[ScreenSaver.Sweetsav]\n" + settings);
        hMainInstance = 1;
        load_strings();
        ASSERT_TRUE(AppInit(1, 0, SW_SHOWNORMAL, nullptr));
    }
    // The recorder must exist before DrawHeart runs, since the outline is read back from the
    // recorded calls. The heart is really drawn as well, so the window's pixels change.
    Outline draw(int16_t sx, int16_t sy, int16_t radius) {
        Recorder rec;
        DrawHeart(hMainWindow, sx, sy, radius);
        Outline o;
        for (const auto &r : rec.of("MoveTo")) o.moves.push_back(r.points[0]);
        for (const auto &r : rec.of("LineTo")) o.lines.push_back(r.points[0]);
        return o;
    }
    cairo_surface_t *saver_pixels() {
        return plat::backend().surface(plat::find_window(hMainWindow)->native);
    }
};

::testing::AssertionResult at(POINT got, int x, int y, const std::string &what) {
    // Returning an AssertionResult lets EXPECT_TRUE print the point's name with both positions,
    // not just "false".
    if (got.x == x && got.y == y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": expected (" << x << ", " << y << "), got ("
                                         << got.x << ", " << got.y << ")";
}

TEST_F(Wipe, TheOutlineOfRadius100AtTheOriginIsPointForPointAsWorkedOut) {
    create();
    Outline o = draw(0, 0, 100);
    ASSERT_EQ(o.moves.size(), 2u) << "one move per half";
    ASSERT_EQ(o.lines.size(), 72u) << "36 lines per half";
    for (int half = 0; half < 2; ++half) {
        int s = half ? -1 : 1;  // the right half has x negated
        // Index k stands for the angle 0.5 + k / 10, so 26 is 3.1 and 34 is 3.9, the last curve
        // point. Index 35 is the line down to the tip.
        const POINT *l = &o.lines[half * 36];
        std::string h = half ? "right " : "left ";
        EXPECT_TRUE(at(o.moves[half], 0, -29, h + "notch"));
        EXPECT_TRUE(at(l[0], s * -13, -47, h + "angle 0.5"));
        EXPECT_TRUE(at(l[1], s * -18, -56, h + "angle 0.6"));
        EXPECT_TRUE(at(l[2], s * -24, -64, h + "angle 0.7"));
        EXPECT_TRUE(at(l[26], s * -199, -4, h + "angle 3.1"));
        EXPECT_TRUE(at(l[32], s * -184, 52, h + "angle 3.7"));
        EXPECT_TRUE(at(l[33], s * -179, 61, h + "angle 3.8"));
        EXPECT_TRUE(at(l[34], s * -172, 68, h + "angle 3.9"));
        EXPECT_TRUE(at(l[35], 0, 250, h + "tip"));
    }
}

TEST_F(Wipe, TheOutlineOfRadius10IsAsWorkedOut) {
    create();
    // These points are not those of radius 100 divided by ten: y goes from -47 to -4 but x from
    // -13 to -2, so rounding at a small radius needs its own numbers.
    Outline o = draw(0, 0, 10);
    ASSERT_EQ(o.lines.size(), 72u);
    EXPECT_TRUE(at(o.moves[0], 0, -2, "notch"));
    EXPECT_TRUE(at(o.lines[0], -2, -4, "first point"));
    EXPECT_TRUE(at(o.lines[34], -17, 6, "last point"));
    EXPECT_TRUE(at(o.lines[35], 0, 25, "tip"));
}

TEST_F(Wipe, TheHalvesAreMirrorImagesForEveryRadius) {
    create();
    // 1005 is the largest radius a wipe draws: 5 + 50 * 20, the 51st tick at the greatest growth.
    for (int16_t radius = 1; radius <= 1005; ++radius) {
        Outline o = draw(400, 300, radius);
        ASSERT_EQ(o.lines.size(), 72u) << "radius " << radius;
        ASSERT_TRUE(at(o.moves[1], o.moves[0].x, o.moves[0].y,
                       "notch of radius " + std::to_string(radius)));
        for (int k = 0; k < 36; ++k) {
            POINT l = o.lines[k], r = o.lines[36 + k];
            // Mirroring about the centre x of 400 maps x to 800 - x, so 387 on the left must be
            // 413 on the right, with the same y.
            ASSERT_TRUE(at(r, 800 - l.x, l.y,
                           "radius " + std::to_string(radius) + ", line " + std::to_string(k)));
        }
        ASSERT_TRUE(at(o.lines[35], 400, 300 + 3 * radius - radius / 2,
                       "tip of radius " + std::to_string(radius)));
    }
}

TEST_F(Wipe, ThePenIsBlackAndTwiceTheGrowthWide) {
    create();
    for (int16_t inc : {1, 7, 20}) {
        // DrawHeart takes the pen's width from this global and not from an argument. A pen of 2 *
        // inc reaches inc to both sides of the outline, which lets successive outlines of a wipe
        // join up.
        iHeartInc = inc;
        // Counted before the drawing, so that the comparison below shows a pen left behind
        // whatever objects the program already holds.
        size_t objects = plat::gdi::live_object_count();
        Recorder rec;
        DrawHeart(hMainWindow, 300, 300, 50);
        auto pens = rec.of("CreatePen");
        ASSERT_EQ(pens.size(), 1u);
        EXPECT_EQ(pens[0].args[0], PS_SOLID);
        EXPECT_EQ(pens[0].args[1], 2 * inc);
        EXPECT_EQ(pens[0].args[2], 0) << "black";
        EXPECT_EQ(plat::gdi::live_object_count(), objects)
            << "the pen is deleted after the outline";
        EXPECT_EQ(plat::gdi::live_dc_count(), 0u);
    }
}

TEST_F(Wipe, AWipeStartsAtRadius5AndGrowsByItsGrowthEachTick) {
    create();
    for (int16_t inc : {1, 20}) {
        iHeartSize = 5;
        iHeartInc = inc;
        ptHeartLoc = POINT{500, 400};
        for (int t = 0; t < 51; ++t) {
            // A new recorder for each tick keeps the count at 72 lines and makes index 35 this
            // tick's left tip.
            Recorder rec;
            DoBlacken(hMainWindow);
            auto lines = rec.of("LineTo");
            ASSERT_EQ(lines.size(), 72u);
            // The tick draws with the present size and grows it afterwards, so the first one (t =
            // 0) shows radius 5 and, at growth 20, the last one shows 1005.
            int radius = 5 + t * inc;
            // The tip lies 2.5 radii below the centre.
            ASSERT_EQ(lines[35].points[0].y, 400 + 3 * radius - radius / 2)
                << "growth " << inc << ", tick " << t + 1;
        }
        // The size has already moved on past the last radius drawn: at growth 20 it is 1025 after
        // an outline of 1005.
        EXPECT_EQ(iHeartSize, 5 + 51 * inc);
    }
}

TEST_F(Wipe, AWipeOnA1000By800ScreenStartsInTheMiddleHalf) {
    plat::headless::Options o;
    o.width = 1000;
    o.height = 800;
    // The screen has to be installed before create(), because the saver takes its size into
    // screen_rect while starting.
    screen(o);
    create();
    ASSERT_EQ(screen_rect.right, 1000);
    ASSERT_EQ(screen_rect.bottom, 800);
    // The starting values lie outside the possible ranges, so the first heart replaces them all.
    int min_x = 10000, max_x = -1, min_y = 10000, max_y = -1, min_inc = 100, max_inc = -1;
    for (uint32_t seed = 0; seed < 20000; ++seed) {
        // The multiplication wraps at 32 bits and spreads neighbouring seeds over the whole range.
        // With 20000 seeds, even one particular x out of 500 is practically certain to turn up,
        // which the exact limits below rely on.
        SeedRandom(seed * 2654435761u);
        ReferenceRandom r{seed * 2654435761u};
        InitHearts();
        // Looking three draws ahead leaves the reference where it was, so the next() calls below
        // still give draws one to three. Their order is part of the check: growth, then x, then y.
        ASSERT_EQ(RandomState(), r.after(3)) << "three draws";
        EXPECT_EQ(iHeartSize, 5);
        ASSERT_EQ(iHeartInc, r.next() % 20 + 1);
        // A quarter of the width plus a draw below half of it gives 250 to 749; the height gives
        // 200 to 599 in the same way.
        ASSERT_EQ(ptHeartLoc.x, 250 + r.next() % 500);
        ASSERT_EQ(ptHeartLoc.y, 200 + r.next() % 400);
        min_x = std::min<int>(min_x, ptHeartLoc.x), max_x = std::max<int>(max_x, ptHeartLoc.x);
        min_y = std::min<int>(min_y, ptHeartLoc.y), max_y = std::max<int>(max_y, ptHeartLoc.y);
        min_inc = std::min<int>(min_inc, iHeartInc), max_inc = std::max<int>(max_inc, iHeartInc);
    }
    EXPECT_EQ(min_x, 250);
    EXPECT_EQ(max_x, 749);
    EXPECT_EQ(min_y, 200);
    EXPECT_EQ(max_y, 599);
    EXPECT_EQ(min_inc, 1);
    EXPECT_EQ(max_inc, 20);
}

// The heart shape of one outline, as a polygon: the left half, the tip, the right half back.
std::vector<POINT> heart_shape(const Outline &o) {
    std::vector<POINT> shape{o.moves[0]};
    shape.insert(shape.end(), o.lines.begin(), o.lines.begin() + 36);
    for (int k = 70; k >= 36; --k) shape.push_back(o.lines[k]);
    return shape;
}

// Runs a whole wipe of the given growth through the saver's own ticks and checks that it left a
// solid black heart from the first outline to the last, on the untouched screen. Returns the
// generator's stand-in, ready for the draws after the wipe.
class FullWipe : public Wipe {
  protected:
    // Since this returns a value, it can use EXPECT checks but not ASSERT ones, and so it runs on
    // after a failure.
    ReferenceRandom run(int growth) {
        // A calendar time whose low 16 bits make the first draw give that growth.
        auto seed =
            find_seed([&](ReferenceRandom &r) { return r.next() % 20 == growth - 1; }, 1000, 65536);
        EXPECT_TRUE(seed);
        // Must come before create(), as the generator is seeded from the time during start-up and
        // the first heart is drawn there too.
        plat::set_calendar_time(static_cast<int32_t>(seed.value_or(0)));
        create("DoBlackHeart=1\n");
        ReferenceRandom r{seed.value_or(0)};
        // Steps over the growth draw, which the seed was chosen for, so that the next two give the
        // centre.
        r.next();
        int cx = 1024 / 4 + r.next() % 512, cy = 768 / 4 + r.next() % 384;
        EXPECT_EQ(iHeartInc, growth);
        EXPECT_EQ(ptHeartLoc.x, cx);
        EXPECT_EQ(ptHeartLoc.y, cy);
        // The ticks draw the radii 5 to 5 + 50 * growth, which is 55 for growth 1 and 1005 for
        // growth 20.
        for (int t = 0; t < 51; ++t) SendMessage(hMainWindow, WM_TIMER, 200, 0);
        EXPECT_EQ(iMode, 0) << "the wipe is over";

        // The first and the last outline again, for their points: drawn over themselves, they change nothing.
        Outline smallest = draw(cx, cy, 5), largest = draw(cx, cy, 5 + 50 * growth);
        cairo_surface_t *s = saver_pixels();
        // The smallest heart and a band of growth + 0.5 pixels around it are left out, as is the
        // last pixel inside the largest outline. Nothing is claimed about the pixels there.
        Area ring = all_of({polygon_interior(heart_shape(largest), 1.0),
                            none_of({polygon_grown(heart_shape(smallest), growth + 0.5)})});
        EXPECT_TRUE(every_pixel(s, ring, is_colour(0x000000), "black heart"));
        // The pen reaches growth pixels beyond the last outline, and 1.5 more are allowed for its
        // edge: at growth 7 the background must be untouched from 8.5 pixels outwards.
        EXPECT_TRUE(every_pixel(s, none_of({polygon_grown(heart_shape(largest), growth + 1.5)}),
                                is_colour(0x008080), "background"));
        return r;
    }
};

TEST_F(FullWipe, WipesOfOtherGrowthsLeaveSolidHeartsToo) {
    for (int growth : {2, 3, 7, 20}) {
        SCOPED_TRACE("growth " + std::to_string(growth));
        screen(plat::headless::Options{});
        run(growth);
    }
}

TEST_F(FullWipe, AFullWipeOfGrowth1LeavesASolidBlackHeartAndTheNextHeartGoesWhereTheDrawsSay) {
    ReferenceRandom r = run(1);
    cairo_surface_t *s = saver_pixels();

    // The candy tick: anchor from the next two draws, colour pair from the fourth.
    int x = r.next() % 1024, y = r.next() % 768;
    // This draw has to be taken although its value is not used, or pair would be read from the
    // wrong one.
    bool third_multiple_of_10 = r.next() % 10 == 0;
    int pair = r.next() % 6;
    (void)third_multiple_of_10;  // personalised hearts are off: a candy heart either way
    Recorder rec;
    SendMessage(hMainWindow, WM_TIMER, 200, 0);
    EXPECT_EQ(xPos, x);
    EXPECT_EQ(yPos, y);
    auto regions = rec.of("CreatePolygonRgn");
    ASSERT_EQ(regions.size(), 2u);
    // COLORREF keeps red in the low byte, so 0x0000FF is red and 0xFFFF00 is cyan; rgb_of turns
    // them round for the comparison with pixels.
    const COLORREF bodies[6] = {0x0000FF, 0x00FFFF, 0xFFFFFF, 0x00FF00, 0xFFFF00, 0xFF00FF};
    std::vector<Area> text;
    DWORD extent = 0;
    // The records are in call order, so an ExtTextOut is given the size from the latest
    // GetTextExtent before it, width in the low word and height in the high word.
    for (const auto &t : rec.records()) {
        if (t.op == "GetTextExtent") extent = static_cast<DWORD>(t.result);
        if (t.op == "ExtTextOut")
            text.push_back(rect_area(t.points[0].x - 1, t.points[0].y - 1,
                                     t.points[0].x + LOWORD(extent) + 1,
                                     t.points[0].y + HIWORD(extent) + 1));
    }
    int total = 0;
    // Staying 1.5 pixels inside the first region keeps the heart's edge out of the count, and the
    // text boxes are cut out because letters have another colour.
    Area body = all_of({polygon_interior(regions[0].points, 1.5), none_of(text)});
    int coloured = count_pixels(s, body, is_colour(rgb_of(bodies[pair])), &total);
    // Without this, a body with no pixel on the screen would pass the next check as 0 == 0.
    EXPECT_GT(total, 0);
    EXPECT_EQ(coloured, total) << "the body at (" << x << ", " << y << ") has the colour of pair "
                               << pair;
}

}  // namespace
