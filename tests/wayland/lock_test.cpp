// The protected saver on a compositor with the session lock (Debian 13's sway, run from the chroot
// of scripts/trixie-chroot.sh): locked with hearts on both outputs, a wrong password keeps the
// lock, the right one ends the run with 0, and a drawing process killed never lets the desktop
// show. Skipped where that chroot is not built, or without root to enter it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/sway.h"
#include "tests/wayland/outputs.h"

namespace {

using namespace std::chrono_literals;
using namespace sweet_test;

std::string file_text(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Key presses a wev window heard, by its log.
size_t presses(const std::string &log) {
    size_t n = 0;
    for (size_t at = 0; (at = log.find("(pressed)", at)) != std::string::npos; ++at) ++n;
    return n;
}

std::string trixie_root() {
    const char *dir = std::getenv("SWEETSAV_TRIXIE_DIR");
    return dir && *dir ? dir : "/var/cache/sweetsav/trixie";
}

// The drawing process: the holder's one child.
pid_t drawer_of(pid_t holder) {
    std::ifstream f("/proc/" + std::to_string(holder) + "/task/" + std::to_string(holder) +
                    "/children");
    pid_t pid = 0;
    f >> pid;
    return pid;
}

class WaylandLock : public ::testing::Test {
  protected:
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "entering the chroot needs root";
        if (access((trixie_root() + "/usr/bin/sway").c_str(), X_OK) != 0)
            GTEST_SKIP() << "no Debian 13 chroot with sway at " << trixie_root()
                         << " (scripts/trixie-chroot.sh builds it)";
        sway = std::make_unique<Sway>(kConfig, trixie_root());
        ASSERT_TRUE(sway->ok()) << sway->error();
        ASSERT_TRUE(sway->add_output());
        ASSERT_TRUE(wait_until(
            [&] {
                auto s = sway->screenshot();
                return s && desktop(*s);
            },
            10s, 100ms))
            << "the desktop of two outputs never showed";
        before_the_lock();
        write_settings(home, true);
        saver = start_saver(*sway, home);
        ASSERT_TRUE(saver->started());
        ASSERT_TRUE(wait_until(
            [&] {
                auto s = sway->screenshot();
                return s && locked_look(*s);
            },
            5s, 50ms))
            << "not locked with hearts on both outputs: " << saver->err();
    }

    // What the locked screen shows: hearts over the frozen desktop of both outputs.
    virtual bool locked_look(const Shot &s) { return hearts(s); }

    // What a test does on the desktop before the saver locks it.
    virtual void before_the_lock() {}

    // Screenshots for a while: none may show the desktop.
    void never_the_desktop(std::chrono::milliseconds span) {
        auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            auto s = sway->screenshot();
            ASSERT_TRUE(s);
            ASSERT_FALSE(desktop(*s)) << "the desktop showed during the lock";
        }
    }

    void unlock_with_the_right_password_on_one_output() {
        ASSERT_TRUE(sway->wtype({"-s", "300", "pw1", "-k", "Return"}));
        auto code = saver->wait(10s);
        ASSERT_TRUE(code.has_value()) << "the right password did not end the run";
        EXPECT_EQ(*code, 0) << saver->err();
        EXPECT_TRUE(wait_until(
            [&] {
                auto s = sway->screenshot();
                return s && s->width == 800 && look(*s, kOutputs[0]).background == 1;
            },
            3s, 100ms))
            << "the desktop did not show again";
    }

    void unlock_with_the_right_password() {
        ASSERT_TRUE(sway->wtype({"-s", "300", "pw1", "-k", "Return"}));
        auto code = saver->wait(10s);
        ASSERT_TRUE(code.has_value()) << "the right password did not end the run";
        EXPECT_EQ(*code, 0) << saver->err();
        EXPECT_TRUE(wait_until(
            [&] {
                auto s = sway->screenshot();
                return s && desktop(*s);
            },
            3s, 100ms))
            << "the desktop did not show again";
    }

    std::unique_ptr<Sway> sway;
    TempDir home;
    std::unique_ptr<Child> saver;
};

TEST_F(WaylandLock, AWrongPasswordKeepsTheLockAndTheRightOneEndsTheRun) {
    ASSERT_TRUE(sway->wtype({"-s", "300", "bad", "-k", "Return"}));
    never_the_desktop(1s);
    EXPECT_TRUE(saver->running()) << saver->err();
    // The notice goes with Return; then the right password. (Each wtype first waits: the seat's
    // keyboard comes with it, and keys sent before the saver has taken it are lost.)
    ASSERT_TRUE(sway->wtype({"-s", "300", "-k", "Return"}));
    never_the_desktop(500ms);
    unlock_with_the_right_password();
}

TEST_F(WaylandLock, AKilledDrawingProcessNeverShowsTheDesktop) {
    pid_t drawer = drawer_of(saver->pid());
    ASSERT_GT(drawer, 0);
    ASSERT_EQ(kill(drawer, SIGKILL), 0);
    never_the_desktop(1500ms);
    // A new drawing process draws the hearts again.
    EXPECT_TRUE(wait_until(
        [&] {
            pid_t now = drawer_of(saver->pid());
            auto s = sway->screenshot();
            return now > 0 && now != drawer && s && hearts(*s);
        },
        5s, 100ms));
    unlock_with_the_right_password();
}

// The compositor keeps the session locked when the holder itself dies; a new run takes the lock
// over, and its right password ends it.
TEST_F(WaylandLock, AKilledHolderLeavesTheSessionLockedAndANewRunTakesItOver) {
    saver->signal(SIGKILL);
    ASSERT_TRUE(saver->wait(5s).has_value());
    never_the_desktop(1s);
    saver = start_saver(*sway, home);
    ASSERT_TRUE(saver->started());
    ASSERT_TRUE(wait_until(
        [&] {
            auto s = sway->screenshot();
            // The frozen picture is now the compositor's own locked screen: hearts over it.
            if (!s || desktop(*s)) return false;
            return std::all_of(std::begin(kOutputs), std::end(kOutputs),
                               [&](const Output &o) { return look(*s, o).drawn > 0.005; });
        },
        5s, 50ms))
        << saver->err();
    ASSERT_TRUE(sway->wtype({"-s", "300", "pw1", "-k", "Return"}));
    auto code = saver->wait(10s);
    ASSERT_TRUE(code.has_value()) << "the right password did not end the new run";
    EXPECT_EQ(*code, 0) << saver->err();
    EXPECT_TRUE(wait_until(
        [&] {
            auto s = sway->screenshot();
            return s && desktop(*s);
        },
        3s, 100ms))
        << "the desktop did not show again";
}

// A drawing process that dies at once, over and over, never unlocks: the holder keeps the lock and
// tries new ones at a slower pace (it has no prompt of its own on Wayland).
TEST_F(WaylandLock, DrawersThatDieAtOnceNeverUnlock) {
    saver->signal(SIGKILL);
    ASSERT_TRUE(saver->wait(5s).has_value());
    saver = start_saver(*sway, home, {{"SWEETSAV_TEST_CHILD_ABORT", "1"}});
    ASSERT_TRUE(saver->started());
    never_the_desktop(3s);
    EXPECT_TRUE(saver->running()) << saver->err();
}

// An output taken away during the lock is dropped: the hearts go on over the one that stays, and
// the right password still ends the run.
TEST_F(WaylandLock, AnOutputRemovedDuringTheLockIsDropped) {
    ASSERT_TRUE(sway->command({"output", "HEADLESS-2", "unplug"}));
    std::optional<Shot> last;
    EXPECT_TRUE(wait_until(
        [&] {
            last = sway->screenshot();
            if (!last || last->width != 800) return false;
            Look l = look(*last, kOutputs[0]);
            return l.background > 0.4 && l.drawn > 0.005;
        },
        5s, 50ms))
        << "no hearts over the output that stayed: " << (last ? last->width : 0) << " wide";
    EXPECT_TRUE(saver->running()) << saver->err();
    unlock_with_the_right_password_on_one_output();
}

// A window that had the keyboard before the lock: while the session is locked, what is typed
// (a wrong password, then the right one) reaches only the lock.
class WaylandLockOverAWindow : public WaylandLock {
  protected:
    void before_the_lock() override {
        log = home.path() + "/wev.log";
        ASSERT_TRUE(sway->start_client({"wev"}, log));
        ASSERT_TRUE(wait_until(
            [&] { return file_text(log).find("configure") != std::string::npos; }, 5s))
            << "the window never came: " << file_text(log);
        ASSERT_TRUE(sway->type("a"));
        ASSERT_TRUE(wait_until([&] { return presses(file_text(log)) == 1; }, 3s))
            << "the window does not hear keys: " << file_text(log);
    }
    // The window fills the first output: the hearts are looked for over the second's desktop.
    bool locked_look(const Shot &s) override {
        if (s.width < 1440) return false;
        Look l = look(s, kOutputs[1]);
        return l.background > 0.4 && l.drawn > 0.005;
    }
    std::string log;
};

TEST_F(WaylandLockOverAWindow, KeysTypedAtTheLockReachNoOtherWindow) {
    ASSERT_TRUE(sway->wtype({"-s", "300", "nope", "-k", "Return"}));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(saver->running()) << "a wrong password ended the run";
    // The notice goes with Return; then the right password.
    ASSERT_TRUE(sway->wtype({"-s", "300", "-k", "Return"}));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(sway->wtype({"-s", "300", "pw1", "-k", "Return"}));
    auto code = saver->wait(10s);
    ASSERT_TRUE(code.has_value()) << "the right password did not end the run";
    EXPECT_EQ(*code, 0) << saver->err();
    EXPECT_EQ(presses(file_text(log)), 1u) << "keys typed at the lock reached the window:\n"
                                           << file_text(log);
}

}  // namespace
