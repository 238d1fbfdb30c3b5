// The saver's one message loop with what a run may ask of it: the snapshot tool's count of ticks,
// the module's new saver window on a new size, and the answer when that window cannot be made.
#include <gtest/gtest.h>

#include <vector>

#include "host/skeleton.h"
#include "platform/core/window_internal.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"

using sweet_test::ProgramTest;

namespace {

std::vector<DWORD> g_seen;
DWORD g_last;
int g_created, g_failed;

class Loop : public ProgramTest {
  protected:
    Loop() {
        g_seen.clear();
        g_created = g_failed = 0;
        count_creations();
    }
    // The program's resets put every hook back: each case of a table sets this one again.
    static void count_creations() {
        pfnSettingsOverride = [] { ++g_created; };  // runs inside each WM_CREATE
    }
    int16_t run() {
        char line[] = "/s";
        return WINMAIN(1, 0, line, SW_SHOWNORMAL);
    }
    // The display tells the saver window that it has a new size, as the module's window does.
    void resize(HWND hwnd) {
        plat::Event e;
        e.kind = plat::EventKind::Resize;
        e.window = plat::find_window(hwnd)->native;
        e.width = 800;
        e.height = 600;
        screen().inject(e);
    }
};

BOOL CountUpTo(DWORD n) {
    g_seen.push_back(n);
    return n < g_last;
}

TEST_F(Loop, TheTickHookSeesEveryTickAndEndsTheRunAtOnceWithTheWindowStillUp) {
    for (DWORD last : {0u, 1u, 5u}) {
        screen(plat::headless::Options{});
        ResetHost();
        ResetDefSaver();
        g_seen.clear();
        g_last = last;
        pfnTickHook = CountUpTo;
        EXPECT_EQ(run(), 0) << last;
        std::vector<DWORD> expected;
        for (DWORD n = 0; n <= last; ++n) expected.push_back(n);
        EXPECT_EQ(g_seen, expected) << "asked first before any message, then after each tick";
        // Ticks come every 50 ms from the window's creation at 0: no wait past the last one.
        EXPECT_EQ(plat::now_ms(), 50 * static_cast<int64_t>(last)) << last;
        EXPECT_TRUE(IsWindow(hMainWindow)) << "the picture is taken with the window up";
        DestroyWindow(hMainWindow);
    }
}

TEST_F(Loop, ANewSizeMakesTheSaverWindowAnewOnlyWhenTheRunAsksForIt) {
    for (BOOL restart : {TRUE, FALSE}) {
        screen(plat::headless::Options{});
        ResetHost();
        ResetDefSaver();
        count_creations();
        g_created = 0;
        fRestartOnResize = restart;
        HWND first = 0;
        bool first_alive = false, new_alive = false;
        screen().call_at(200, [&] {
            first = hMainWindow;
            resize(first);
        });
        screen().call_at(400, [&] {
            first_alive = IsWindow(first) != 0;
            new_alive = IsWindow(hMainWindow) != 0;
            PostMessage(hMainWindow, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(run(), 0) << restart;
        EXPECT_EQ(g_created, restart ? 2 : 1) << restart;
        EXPECT_EQ(first_alive, !restart) << restart;
        EXPECT_TRUE(new_alive) << restart;
    }
}

TEST_F(Loop, ASaverWindowThatCannotBeMadeAnewIsAnsweredAsAFailedStart) {
    fRestartOnResize = TRUE;
    pfnStartFailed = []() -> int16_t {
        ++g_failed;
        return 7;
    };
    screen().call_at(200, [&] {
        plat::inject_fault(plat::Fault::CreateWindow);
        resize(hMainWindow);
    });
    EXPECT_EQ(run(), 7);
    EXPECT_EQ(g_failed, 1);
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(hMainWindow, 0);
}

}  // namespace
