// The saver window's rhythm: 51 wipe ticks and 251 candy ticks, counted exactly; no erasing;
// a timer that fails to start leaves the screen alone.
#include <gtest/gtest.h>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/core/window_internal.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"

using sweet_test::ProgramTest;

namespace {

// Creates the saver window from a written configuration and follows its mode, tick count and
// outline size from tick to tick. Some tests send the timer message themselves and read the
// globals right after it; others run a message loop on the platform's simulated clock, with
// call_at planting actions at set times. The configuration has to be written before AppInit, which
// reads it while starting up.
class Scheduler : public ProgramTest {
  protected:
    // A failed ASSERT_TRUE leaves this helper but not the test that called it.
    void create(bool wipe) {
        config.write(std::string("[ScreenSaver.Sweetsav]\nDoBlackHeart=") + (wipe ? "1" : "0") +
                     "\n");
        hMainInstance = 1;
        load_strings();
        ASSERT_TRUE(AppInit(1, 0, SW_SHOWNORMAL, nullptr));
    }
    // SendMessage returns after the window procedure has run, so a test can check the result at
    // once without the clock moving.
    void tick() { SendMessage(hMainWindow, WM_TIMER, 200, 0); }
};

TEST_F(Scheduler, WithTheWipeTheRunStartsWithAWipeAndAlternates) {
    create(true);
    EXPECT_EQ(iMode, 1);
    EXPECT_EQ(iCount, 0);
    EXPECT_EQ(iHeartSize, 5) << "InitHearts ran at creation";
    // Kept as a copy, because the InitHearts of the second wipe may choose another increment.
    int16_t inc = iHeartInc;
    for (int t = 1; t <= 51; ++t) {
        ASSERT_EQ(iMode, 1) << "tick " << t << " is a wipe tick";
        tick();
        ASSERT_EQ(iHeartSize, 5 + t * inc) << "tick " << t << " drew an outline";
    }
    EXPECT_EQ(iMode, 0);
    EXPECT_EQ(iCount, 0);
    for (int t = 52; t <= 302; ++t) {
        ASSERT_EQ(iMode, 0) << "tick " << t << " is a candy tick";
        tick();
        // Tick 302 is left out because it already prepares the next wipe and sets the size back to
        // 5.
        if (t < 302) {
            ASSERT_EQ(iHeartSize, 5 + 51 * inc) << "tick " << t << " drew no outline";
        }
    }
    EXPECT_EQ(iMode, 1) << "the second wipe starts after tick 302";
    EXPECT_EQ(iHeartSize, 5) << "with a fresh InitHearts";
    POINT centre = ptHeartLoc;
    tick();  // tick 303
    EXPECT_EQ(iHeartSize, 5 + iHeartInc);
    EXPECT_EQ(ptHeartLoc.x, centre.x);
    EXPECT_EQ(ptHeartLoc.y, centre.y);
}

TEST_F(Scheduler, WithoutTheWipeEveryTickIsCandyAndTheCountWraps) {
    create(false);
    for (int round = 0; round < 2; ++round)
        for (int t = 1; t <= 251; ++t) {
            tick();
            ASSERT_EQ(iMode, 0);
            ASSERT_EQ(iCount, t == 251 ? 0 : t) << "round " << round << ", tick " << t;
        }
}

TEST_F(Scheduler, TheGeneratorIsSeededWithTheLow16BitsOfTheCalendarTime) {
    // The high half is not zero, so seeding with the full value would show. A state of exactly 1
    // also means that creation made no draw after seeding.
    plat::set_calendar_time(0x7FFE0001);  // low 16 bits: 1
    create(false);
    EXPECT_EQ(RandomState(), 1u);
}

TEST_F(Scheduler, TheTimerRunsAtTheConfiguredInterval) {
    config.write("[ScreenSaver.Sweetsav]\nSpeed=120\n");
    hMainInstance = 1;
    load_strings();
    int64_t start = plat::now_ms();
    ASSERT_TRUE(AppInit(1, 0, SW_SHOWNORMAL, nullptr));
    MSG m;
    std::vector<int64_t> ticks;
    // The count is tested first, so GetMessage is not called again after the third tick; the timer
    // would keep the loop going.
    while (ticks.size() < 3 && GetMessage(&m, 0, 0, 0)) {
        if (m.message == WM_TIMER) {
            EXPECT_EQ(m.wParam, 200);
            ticks.push_back(plat::now_ms() - start);
        }
        DispatchMessage(&m);
    }
    EXPECT_EQ(ticks, (std::vector<int64_t>{120, 240, 360}));
}

TEST_F(Scheduler, EraseBackgroundDoesNothingAndReturnsZero) {
    create(false);
    cairo_surface_t *s = screen().surface(plat::find_window(hMainWindow)->native);
    uint32_t before = sweet_test::pixel(s, 10, 10);
    EXPECT_EQ(SendMessage(hMainWindow, WM_ERASEBKGND, 0, 0), 0);
    UpdateWindow(hMainWindow);
    EXPECT_EQ(sweet_test::pixel(s, 10, 10), before);
    EXPECT_EQ(before, 0x008080u) << "the saver starts on the screen's image";
}

TEST_F(Scheduler, AFailedTimerLeavesTheScreenUnchangedAndTheSaverStillCloses) {
    plat::inject_fault(plat::Fault::SetTimer);
    bool unchanged = true;
    // At the default 50 ms, a working timer would have ticked about 1200 times by then.
    screen().call_at(60000, [&] {
        cairo_surface_t *s = screen().surface(plat::find_window(hMainWindow)->native);
        // Every seventh pixel in both directions gives 110 * 147 = 16170 samples.
        for (int y = 0; y < 768; y += 7)
            for (int x = 0; x < 1024; x += 7)
                if (sweet_test::pixel(s, x, y) != 0x008080u) unchanged = false;
        EXPECT_EQ(wTimer, 0u);
        PostMessage(hMainWindow, WM_CLOSE, 0, 0);
    });
    char line[] = "/s";
    EXPECT_EQ(WINMAIN(1, 0, line, SW_SHOWNORMAL), 0);
    EXPECT_TRUE(unchanged);
}

TEST_F(Scheduler, NoTickArrivesAfterTheWindowIsDestroyed) {
    create(false);
    MSG m;
    int ticks_after = 0;
    screen().call_at(500, [] { DestroyWindow(hMainWindow); });
    while (GetMessage(&m, 0, 0, 0)) {
        // Checked before dispatching, so it counts ticks taken from the queue once the window is
        // gone.
        if (m.message == WM_TIMER && !IsWindow(hMainWindow)) ++ticks_after;
        DispatchMessage(&m);
    }
    EXPECT_EQ(ticks_after, 0);
    // The loop ended on WM_QUIT, whose wParam is the exit code.
    EXPECT_EQ(m.wParam, 0);
}

}  // namespace
