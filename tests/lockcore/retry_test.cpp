// The wait after wrong passwords in a row, the one policy of the saver's prompt and the holder's:
// free twice, 2 s after the third, doubling, 30 s at most.
#include <gtest/gtest.h>

#include <climits>

#include "lockcore/retry.h"

namespace {

TEST(LockcoreRetry, FreeTwiceThenTwoSecondsDoublingToHalfAMinute) {
    const struct {
        int failures;
        uint32_t ms;
    } rows[] = {
        {INT_MIN, 0}, {-1, 0},     {0, 0},      {1, 0},      {2, 0},
        {3, 2000},    {4, 4000},   {5, 8000},   {6, 16000},  {7, 30000},  // 32 s, capped
        {8, 30000},   {40, 30000}, {0x7FFF, 30000}, {INT_MAX, 30000},
    };
    for (const auto &r : rows) EXPECT_EQ(lockcore::retry_wait_ms(r.failures), r.ms) << r.failures;
}

}  // namespace
