// The long soak: a million ticks at 4K, with the leak watch's counters and resident memory, which
// needs that many ticks to show a small leak. Labelled long; tests/program has the quick one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "settings/settings.h"
#include "tests/support/leak_watch.h"
#include "tests/support/program_fixture.h"

namespace {

// Under the address checker freed memory is held back on purpose, so resident memory grows by
// design there, and a shorter run keeps the sanitizer pass affordable.
const long kTicks = sweet_test::HeapBytesAreCounted() ? 1000000 : 100000;
constexpr long kSampleEvery = 10000;
// Samples before this tick are the warm-up: fonts, the drawing library's caches, the allocator.
constexpr long kWarmUpTicks = 50000;
// Growth allowed from the end of the warm-up to the last tick: under 2 bytes a tick over a
// million ticks, where a leak of one small object a tick would show as tens of megabytes.
constexpr long kRssSlackBytes = 2L << 20;

long ResidentBytes() {
    long size = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

class LongSoak : public sweet_test::ProgramTest {};

TEST_F(LongSoak, AMillionTicksAt4KKeepMemoryAndDrawingObjectsFlat) {
    plat::headless::Options o;
    o.width = 3840;
    o.height = 2160;
    screen(o);
    config.write(
        "[ScreenSaver.Sweetsav]\nDoBlackHeart=1\nShowPersonalized=1\n"
        "PersText1=HAPPY\nPersText2=VALENTINE'S\nPersText3=DAY, DEAR\n");
    hMainInstance = 1;
    load_strings();
    ASSERT_TRUE(AppInit(1, 0, SW_SHOWNORMAL, nullptr));
    ASSERT_EQ(wElapse, 50);

    // Resident memory at every sample, read beside the leak watch's counters.
    std::vector<std::pair<long, long>> rss;
    long n = 0;
    sweet_test::SoakRun run = sweet_test::RunSaverTicks(kTicks, kSampleEvery, [&] {
        if (++n % kSampleEvery == 0) rss.emplace_back(n, ResidentBytes());
    });
    ASSERT_EQ(run.ticks, kTicks) << "the saver stopped ticking";
    long cycles = kTicks / 302, rest = kTicks % 302;
    EXPECT_EQ(run.wipe_ticks, cycles * 51 + (rest < 51 ? rest : 51));

    sweet_test::LeakLimits limits;
    limits.warm_up_ticks = kWarmUpTicks;
    std::vector<std::string> found = sweet_test::JudgeLeaks(run.samples, limits);
    std::string lines;
    for (const std::string &line : found) lines += "\n  " + line;
    EXPECT_TRUE(found.empty()) << "left behind:" << lines;

    if (!sweet_test::HeapBytesAreCounted()) return;
    const std::pair<long, long> *base = nullptr;
    for (const auto &s : rss) {
        if (s.first < kWarmUpTicks || s.second < 0) continue;
        if (!base) base = &s;
        EXPECT_LE(s.second - base->second, kRssSlackBytes)
            << "resident memory grew from " << base->second << " bytes at tick " << base->first
            << " to " << s.second << " at tick " << s.first;
    }
    if (std::getenv("SWEETSAV_SOAK_LOG"))
        for (const auto &s : rss) std::fprintf(stderr, "tick %ld rss %ld\n", s.first, s.second);
}

}  // namespace
