// The saver on a real Wayland compositor (a headless sway, two outputs): unprotected, the hearts
// over the frozen desktop on both outputs and a key that ends the run; protected, on a compositor
// without the session lock, a refusal that never shows the hearts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/sway.h"
#include "tests/wayland/outputs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using sweet_test::Shot;
using namespace sweet_test;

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

    void Settings(bool protect) { write_settings(home, protect); }
    std::unique_ptr<Child> Start() { return start_saver(sway, home); }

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
    double after =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(seen) << "no hearts over the frozen desktop on both outputs within 3 s"
                      << " (stderr: " << saver->err() << ")";
    RecordProperty("seconds_to_hearts", std::to_string(after));
    // The picture of docs/hearts-wayland.png, as this run saw it a second later.
    std::this_thread::sleep_for(1s);
    if (auto later = sway.screenshot(); later && hearts(*later))
        later->save(std::string(std::getenv("SWEETSAV_BINARY_DIR")) + "/hearts-wayland.png");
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

std::string file_text(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

size_t presses(const std::string &log) {
    size_t n = 0;
    for (size_t at = 0; (at = log.find("(pressed)", at)) != std::string::npos; ++at) ++n;
    return n;
}

// The overlay takes the keyboard for itself: a key typed at the saver reaches no window under it.
TEST_F(WaylandHolder, AKeyTypedAtTheSaverReachesNoOtherWindow) {
    std::string log = home.path() + "/wev.log";
    ASSERT_TRUE(sway.start_client({"wev"}, log));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return file_text(log).find("configure") != std::string::npos; }, 5s))
        << "the window never came: " << file_text(log);
    // The window hears keys typed while it has the focus.
    ASSERT_TRUE(sway.type("a"));
    ASSERT_TRUE(sweet_test::wait_until([&] { return presses(file_text(log)) == 1; }, 3s))
        << file_text(log);

    Settings(false);
    auto saver = Start();
    // The window fills the first output: the hearts are looked for on the second.
    ASSERT_TRUE(sweet_test::wait_until(
        [&] {
            auto s = sway.screenshot();
            if (!s || s->width < 1440) return false;
            Look l = look(*s, kOutputs[1]);
            return l.background > 0.4 && l.drawn > 0.005;
        },
        5s, 50ms))
        << saver->err();
    ASSERT_TRUE(sway.type("x"));
    auto code = saver->wait(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << saver->err();
    EXPECT_EQ(presses(file_text(log)), 1u) << "the key at the saver reached the window:\n"
                                           << file_text(log);
}

// The pointer ends an unprotected run as a key does: a click of any button, the wheel, a move.
TEST_F(WaylandHolder, AClickTheWheelOrAMoveEndsTheRun) {
    struct Case {
        const char *what;
        std::vector<std::string> steps;
    } cases[] = {
        {"the left button", {"sleep:200", "button:left"}},
        {"the right button", {"sleep:200", "button:right"}},
        {"the middle button", {"sleep:200", "button:middle"}},
        {"the wheel", {"sleep:200", "wheel:10"}},
        {"a move of 40 px", {"sleep:200", "move:20:0", "sleep:100", "move:20:0"}},
    };
    Settings(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto saver = Start();
        ASSERT_TRUE(sweet_test::wait_until(
            [&] {
                auto s = sway.screenshot();
                return s && hearts(*s);
            },
            5s, 50ms))
            << saver->err();
        std::vector<std::string> argv = {sweet_test::build_path("tests/sweet_wl_pointer")};
        argv.insert(argv.end(), c.steps.begin(), c.steps.end());
        ASSERT_EQ(sway.run(argv), 0);
        auto code = saver->wait(5s);
        ASSERT_TRUE(code.has_value()) << "the run did not end";
        EXPECT_EQ(*code, 0) << saver->err();
        ASSERT_TRUE(sweet_test::wait_until(
            [&] {
                auto s = sway.screenshot();
                return s && desktop(*s);
            },
            3s, 100ms));
    }
}

}  // namespace
