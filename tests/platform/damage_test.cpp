// Changed rectangles: neighbours that overlap become one, distant ones stay apart, so a ring of
// strokes reaches the display as a ring of small rectangles and not as one the size of the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/backends/backend.h"

namespace {

using plat::Rect;

TEST(Damage, OverlappingPartsMergeAndDistantOnesStayApart) {
    std::vector<Rect> parts;
    plat::add_damage_part(parts, Rect{0, 0, 10, 10});
    plat::add_damage_part(parts, Rect{5, 0, 10, 10});  // bounds 150 <= 1.25 x 200
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].x, 0);
    EXPECT_EQ(parts[0].w, 15);
    EXPECT_EQ(parts[0].h, 10);
    plat::add_damage_part(parts, Rect{100, 100, 10, 10});  // bounds 12100 > 1.25 x 250
    EXPECT_EQ(parts.size(), 2u);
    plat::add_damage_part(parts, Rect{0, 0, 0, 5});  // empty: nothing changed
    EXPECT_EQ(parts.size(), 2u);
}

// Small parts near each other merge when their union adds at most 1024 pixels to what they
// cover, whatever their size: one request fewer is worth that much copying.
TEST(Damage, NearbySmallPartsMergeWhenTheUnionAddsAtMost1024Pixels) {
    struct Case {
        Rect a, b;
        size_t parts;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {30, 0, 10, 10}, 1},   // 40 x 10: adds 200
        {{0, 0, 10, 10}, {0, 50, 10, 10}, 1},   // 10 x 60: adds 400
        {{0, 0, 10, 10}, {110, 0, 10, 10}, 1},  // 120 x 10: adds 1000
        {{0, 0, 10, 10}, {113, 0, 10, 10}, 2},  // 123 x 10: adds 1030
        {{0, 0, 32, 32}, {60, 60, 32, 32}, 2},  // 92 x 92: adds 6416
    };
    for (const Case &c : cases) {
        std::vector<Rect> parts;
        plat::add_damage_part(parts, c.a);
        plat::add_damage_part(parts, c.b);
        EXPECT_EQ(parts.size(), c.parts) << "second part at " << c.b.x << ", " << c.b.y;
    }
}

TEST(Damage, ARingStaysARingAndTooManyPartsBecomeOne) {
    std::vector<Rect> parts;
    const int ring[8][2] = {{100, 0},  {70, 70},   {0, 100},  {-70, 70},
                            {-100, 0}, {-70, -70}, {0, -100}, {70, -70}};
    for (auto &p : ring) plat::add_damage_part(parts, Rect{p[0], p[1], 10, 10});
    EXPECT_EQ(parts.size(), 8u);
    int64_t total = 0;
    for (const Rect &r : parts) total += int64_t(r.w) * r.h;
    EXPECT_EQ(total, 800);

    std::vector<Rect> few;
    for (int i = 0; i < 5; ++i) plat::add_damage_part(few, Rect{i * 100, 0, 10, 10}, 4);
    ASSERT_EQ(few.size(), 1u);
    EXPECT_EQ(few[0].x, 0);
    EXPECT_EQ(few[0].w, 410);
    EXPECT_EQ(few[0].h, 10);
}

TEST(Damage, ThePartsCoverEveryChangedPixel) {
    // Rectangles of all sizes thrown on a 64 x 64 grid, merged or not: every pixel of one of
    // them lies in a part.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<Rect> parts;
        std::vector<int> changed(64 * 64, 0), covered(64 * 64, 0);
        int n = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) {
            Rect r{static_cast<int>(rng() % 56), static_cast<int>(rng() % 56),
                   1 + static_cast<int>(rng() % 8), 1 + static_cast<int>(rng() % 8)};
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) changed[y * 64 + x] = 1;
            plat::add_damage_part(parts, r);
        }
        for (const Rect &p : parts)
            for (int y = p.y; y < p.y + p.h; ++y)
                for (int x = p.x; x < p.x + p.w; ++x) ++covered[y * 64 + x];
        for (int i = 0; i < 64 * 64; ++i) {
            if (changed[i]) {
                EXPECT_GE(covered[i], 1) << "round " << round << " pixel " << i;
            }
        }
    }
}

TEST(Damage, AWideRingOfStrokesIsNotMergedIntoItsBoundingBox) {
    // A wipe outline: 72 segment boxes 42 pixels wide around a circle of radius 600, each
    // overlapping its neighbours. Merging chains of them must not grow the parts far past what
    // was drawn (the ring's bounding box is some 1300 x 1240, five times the boxes together).
    std::vector<Rect> parts;
    int64_t drawn = 0;
    for (int i = 0; i < 72; ++i) {
        double a = i * 2 * 3.14159265358979 / 72;
        Rect r{static_cast<int>(600 * std::cos(a)) - 21, static_cast<int>(600 * std::sin(a)) - 21,
               42 + 52, 42};
        drawn += int64_t(r.w) * r.h;
        plat::add_damage_part(parts, r);
    }
    int64_t total = 0;
    for (const Rect &r : parts) total += int64_t(r.w) * r.h;
    EXPECT_LE(total * 2, drawn * 3);
    EXPECT_GT(parts.size(), 8u);
}

}  // namespace
