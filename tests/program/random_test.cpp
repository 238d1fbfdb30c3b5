// The random generator: the first draws for fixed seeds, worked out by hand from
// state = state * 214013 + 2531011 (mod 2^32), draw = bits 16 to 30 of the new state.
#include <gtest/gtest.h>

#include "animation/animation.h"

TEST(Random, FirstDrawsFollowTheFormula) {
    struct Case {
        uint32_t seed;
        std::vector<int> draws;
    } cases[] = {
        // seed 1: 2745024 >> 16 = 41; then 18467, 6334 (the classic sequence of this generator)
        {1, {41, 18467, 6334}},
        // seed 0: 2531011 >> 16 = 38; 541671788154 mod 2^32 = 505908858, >> 16 = 7719
        {0, {38, 7719}},
        // seed 0xFFFFFFFF: -214013 + 2531011 = 2316998, >> 16 = 35
        {0xFFFFFFFFu, {35}},
    };
    for (const Case &c : cases) {
        SeedRandom(c.seed);
        for (size_t i = 0; i < c.draws.size(); ++i)
            EXPECT_EQ(NextRandom(), c.draws[i]) << "seed " << c.seed << ", draw " << i;
    }
}

TEST(Random, DrawsStayInTheRangeOfRand) {
    SeedRandom(12345);
    for (int i = 0; i < 100000; ++i) {
        int16_t r = NextRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}
