// The saver on a real Wayland compositor (a headless sway, two outputs): unprotected, the hearts
// over the frozen desktop on both outputs and a key that ends the run; protected, on a compositor
// without the session lock, a refusal that never shows the hearts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/sway.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using sweet_test::Shot;

// The two outputs side by side, each with a background of its own that the saver must freeze.
struct Output {
    int x, y, w, h;
    uint32_t bg;
};
constexpr Output kOutputs[] = {{0, 0, 800, 600, 0x204060}, {800, 0, 640, 480, 0x603020}};

const char kConfig[] =
    "output HEADLESS-1 resolution 800x600 position 0 0 bg #204060 solid_color\n"
    "output HEADLESS-2 resolution 640x480 position 800 0 bg #603020 solid_color\n";

// How much of an output is its background, and how much is something else than the background
// and black (the hearts, their shadows and sayings).
struct Look {
    double background = 0, drawn = 0;
};

Look look(const Shot &s, const Output &o) {
    size_t bg = 0, drawn = 0, all = 0;
    for (int y = o.y; y < o.y + o.h && y < s.height; ++y)
        for (int x = o.x; x < o.x + o.w && x < s.width; ++x) {
            uint32_t p = s.at(x, y);
            ++all;
            if (p == o.bg)
                ++bg;
            else if (p != 0)
                ++drawn;
        }
    if (!all) return {};
    return {static_cast<double>(bg) / all, static_cast<double>(drawn) / all};
}

bool desktop(const Shot &s) {
    return s.width >= 1440 && std::all_of(std::begin(kOutputs), std::end(kOutputs),
                                          [&](const Output &o) { return look(s, o).background == 1; });
}

// Hearts over the frozen desktop: most of the output still shows its background (not black), and
// a part of it is drawn over.
bool hearts(const Shot &s) {
    return s.width >= 1440 && std::all_of(std::begin(kOutputs), std::end(kOutputs), [&](const Output &o) {
               Look l = look(s, o);
               return l.background > 0.4 && l.background < 0.995 && l.drawn > 0.005;
           });
}

class WaylandHolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sway.ok()) << sway.error();
        if (one_output_first) return;
        ASSERT_TRUE(sway.add_output());
        // The second output is there, and both backgrounds are drawn.
        ASSERT_TRUE(sweet_test::wait_until(
            [&] {
                auto s = sway.screenshot();
                return s && desktop(*s);
            },
            10s, 100ms))
            << "the desktop of two outputs never showed";
        ASSERT_FALSE(home.path().empty());
    }

    void Settings(bool protect) {
        std::string folder = home.path() + "/config/sweetsav";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/control.ini")
            << "[ScreenSaver.Sweetsav]\nPWProtected=" << (protect ? 1 : 0)
            << "\n[ScreenSaver]\nPassword=SECRET\n";
    }

    std::unique_ptr<sweet_test::Child> Start() {
        std::string bin = std::getenv("SWEETSAV_BINARY_DIR");
        return std::make_unique<sweet_test::Child>(
            std::vector<std::string>{bin + "/sweetsav", "/s"},
            std::map<std::string, std::string>{{"WAYLAND_DISPLAY", sway.socket()},
                                               {"DISPLAY", ""},
                                               {"XDG_CONFIG_HOME", home.path() + "/config"},
                                               {"XDG_RUNTIME_DIR", home.path() + "/run"},
                                               {"HOME", home.path()}});
    }

    bool one_output_first = false;
    sweet_test::Sway sway{kConfig};
    sweet_test::TempDir home;
};

// An output that comes during the run is covered at once, and the hearts reach it. (Sway 1.7's
// headless outputs cannot be taken away again, so the going of one is not tried here.)
class WaylandHolderHotplug : public WaylandHolder {
  protected:
    WaylandHolderHotplug() { one_output_first = true; }
};

TEST_F(WaylandHolderHotplug, AnOutputAddedDuringTheRunIsCoveredWithHearts) {
    ASSERT_TRUE(sweet_test::wait_until(
        [&] {
            auto s = sway.screenshot();
            return s && s->width == 800 && look(*s, kOutputs[0]).background == 1;
        },
        10s, 100ms));
    Settings(false);
    auto saver = Start();
    ASSERT_TRUE(saver->started());
    ASSERT_TRUE(sweet_test::wait_until(
        [&] {
            auto s = sway.screenshot();
            if (!s || s->width != 800) return false;
            Look l = look(*s, kOutputs[0]);
            return l.background > 0.4 && l.drawn > 0.005;
        },
        5s, 50ms))
        << "no hearts on the first output";
    ASSERT_TRUE(sway.add_output());
    // The new output starts black or drawn, never with the desktop's background alone.
    std::optional<Shot> last;
    bool covered = sweet_test::wait_until(
        [&] {
            last = sway.screenshot();
            if (!last || last->width < 1440) return false;
            Look l = look(*last, kOutputs[1]);
            return l.background < 0.01 && l.drawn > 0.005;
        },
        5s, 50ms);
    EXPECT_TRUE(covered) << "the added output was not covered with hearts";
    EXPECT_TRUE(saver->running()) << saver->err();

    ASSERT_TRUE(sway.type("x"));
    auto code = saver->wait(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << saver->err();
}

TEST_F(WaylandHolder, UnprotectedHeartsOverTheFrozenDesktopOnBothOutputsUntilAKey) {
    Settings(false);
    auto saver = Start();
    ASSERT_TRUE(saver->started());
    auto started = std::chrono::steady_clock::now();
    std::optional<Shot> last;
    bool seen = sweet_test::wait_until(
        [&] {
            last = sway.screenshot();
            return last && hearts(*last);
        },
        3s, 50ms);
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(seen) << "no hearts over the frozen desktop on both outputs within 3 s"
                      << " (stderr: " << saver->err() << ")";
    RecordProperty("seconds_to_hearts", std::to_string(after));
    EXPECT_TRUE(saver->running());

    ASSERT_TRUE(sway.type("x"));
    auto code = saver->wait(5s);
    ASSERT_TRUE(code.has_value()) << "a key did not end the run";
    EXPECT_EQ(*code, 0) << saver->err();
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            auto s = sway.screenshot();
            return s && desktop(*s);
        },
        3s, 100ms))
        << "the desktop did not show again";
}

TEST_F(WaylandHolder, ProtectedWithoutTheSessionLockRefusesAndNeverShowsHearts) {
    Settings(true);
    auto saver = Start();
    ASSERT_TRUE(saver->started());
    int shots = 0;
    std::optional<int> code;
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!(code = saver->wait(0ms)) && std::chrono::steady_clock::now() < until) {
        auto s = sway.screenshot();
        if (!s) continue;
        ++shots;
        ASSERT_TRUE(desktop(*s)) << "screenshot " << shots << " shows something over the desktop";
    }
    ASSERT_TRUE(code.has_value()) << "the protected run did not end";
    EXPECT_EQ(*code, 3);
    const std::string &err = saver->err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("ext_session_lock_v1"), std::string::npos) << err;
    auto s = sway.screenshot();
    ASSERT_TRUE(s);
    EXPECT_TRUE(desktop(*s));
}

}  // namespace
