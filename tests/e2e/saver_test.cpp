// `sweetsav /s` on a private Xvfb, driven with xdotool: on top, on the screen's picture, hearts
// over it, and the ways it ends. Every wait is bounded; every process started is ended.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <thread>

#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::Xvfb;

namespace {

// The private server's screen size, also the size the saver must cover. The sample grid and the
// split into quarters are computed from these two numbers, so a change here moves them as well.
constexpr int kWidth = 640, kHeight = 480;

class Saver : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        ASSERT_FALSE(home.path().empty());
        sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    }

    std::map<std::string, std::string> env() const { return home.env(x.name()); }

    void settings(const std::string &section_lines) const { home.write_settings(section_lines); }

    // Entries in `extra` are written after those of env() and win over them. It returns without
    // waiting for a window, so a test must call wait_for_saver before it sends input.
    std::unique_ptr<Child> start(std::map<std::string, std::string> extra = {}) {
        auto e = env();
        for (auto &[k, v] : extra) e[k] = v;
        return std::make_unique<Child>(
            std::vector<std::string>{sweet_test::build_path("sweetsav"), "/s"}, e);
    }

    // The saver window, once it is on the screen.
    ::Window wait_for_saver(Child &c) { return sweet_test::wait_for_saver(x.dpy(), c); }

    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }

    // How many of a grid of sample points still show the picture the screen started with.
    double share_of_start_picture() {
        return sweet_test::share_of_quarters(x.dpy(), kWidth, kHeight, 4);
    }

    size_t dialogs_shown() { return sweet_test::dialogs_on_screen(x.dpy()).size(); }

    Xvfb x{kWidth, kHeight};
    sweet_test::SaverHome home;
};

TEST_F(Saver, CoversTheScreenOnTopAndStartsOnItsPicture) {
    settings("Speed=5000\n");  // no heart in the first seconds
    auto saver = start();
    ::Window w = wait_for_saver(*saver);
    ASSERT_NE(w, 0u) << saver->err();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy(), w, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, kWidth);
    EXPECT_EQ(a.height, kHeight);
    EXPECT_EQ(sweet_test::mapped_top_levels(x.dpy()).back(), w)
        << "the saver is above every other window";
    // Gives the saver time to put its first frame on the screen before the screenshot is taken.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(share_of_start_picture(), 1.0) << "the first frame is the picture the screen showed";
    ASSERT_TRUE(xdotool({"key", "space"}));
    EXPECT_EQ(saver->wait(seconds(5)), 0);
}

TEST_F(Saver, PaintsHeartsOverThePictureWithoutErasingIt) {
    auto saver = start();
    ASSERT_NE(wait_for_saver(*saver), 0u) << saver->err();
    // No settings file is written in this test, so the saver runs with its defaults, and one
    // second must be enough for a heart to show.
    std::this_thread::sleep_for(seconds(1));
    double share = share_of_start_picture();
    EXPECT_LT(share, 1.0) << "hearts were painted";
    EXPECT_GT(share, 0.5) << "the picture stays where no heart is";
    saver->signal(SIGTERM);
    EXPECT_EQ(saver->wait(seconds(5)), 0);
}

TEST_F(Saver, AKeyEndsItWithExitCodeZeroWithinASecond) {
    // Each key gets a saver of its own, because the one before has ended. "shift" shows that a
    // modifier pressed alone counts as a key.
    for (const char *key : {"a", "Escape", "shift", "F1"}) {
        SCOPED_TRACE(key);
        auto saver = start();
        ASSERT_NE(wait_for_saver(*saver), 0u) << saver->err();
        ASSERT_TRUE(xdotool({"key", key}));
        EXPECT_EQ(saver->wait(seconds(1)), 0);
        EXPECT_EQ(saver->err(), "");
    }
}

TEST_F(Saver, AClickEndsItAndSoDoesATurnOfTheWheel) {
    // X reports a turn of the wheel as clicks of buttons 4 and 5, so xdotool can send it like an
    // ordinary click.
    for (const char *button : {"1", "4", "5"}) {
        SCOPED_TRACE(std::string("button ") + button);
        auto saver = start();
        ASSERT_NE(wait_for_saver(*saver), 0u) << saver->err();
        ASSERT_TRUE(xdotool({"click", button}));
        EXPECT_EQ(saver->wait(seconds(1)), 0);
    }
}

TEST_F(Saver, APointerMoveOfOnePixelDoesNotEndItFiveDo) {
    // Puts the pointer at a known place before the saver starts, so the distances below are exact.
    ASSERT_TRUE(xdotool({"mousemove", "200", "150"}));
    auto saver = start();
    ASSERT_NE(wait_for_saver(*saver), 0u) << saver->err();
    std::this_thread::sleep_for(milliseconds(300));  // the saver hears where the pointer stands
    ASSERT_TRUE(xdotool({"mousemove", "201", "150"}));
    // wait gives an empty optional when the time runs out. A saver that had ended with code 0
    // would give a filled one, which counts as true even though it holds 0, so this fails on any
    // exit.
    EXPECT_FALSE(saver->wait(milliseconds(700))) << "one pixel is no movement";
    // 205 is five pixels from the start at 200 but only four from the last position, 201.
    ASSERT_TRUE(xdotool({"mousemove", "205", "150"}));
    EXPECT_EQ(saver->wait(seconds(1)), 0);
}

TEST_F(Saver, ItLatchesWhereThePointerStoodWhenItStarted) {
    // The first movement after the start is measured from where the pointer stood.
    ASSERT_TRUE(xdotool({"mousemove", "300", "200"}));
    auto saver = start();
    ASSERT_NE(wait_for_saver(*saver), 0u) << saver->err();
    std::this_thread::sleep_for(milliseconds(300));
    // Two pixels on each axis, sent as a single jump. A saver that took this first movement as its
    // starting point would see no distance at all and stay up.
    ASSERT_TRUE(xdotool({"mousemove", "302", "202"}));
    EXPECT_EQ(saver->wait(seconds(1)), 0);
}

TEST_F(Saver, ASecondCopyExitsAtOnceAndLeavesTheFirst) {
    auto first = start();
    ::Window w = wait_for_saver(*first);
    ASSERT_NE(w, 0u) << first->err();
    // The second copy gets the same display and runtime folder as the first, so it can find out
    // that one is running.
    auto second = start();
    EXPECT_EQ(second->wait(seconds(2)), 0);
    EXPECT_EQ(second->err(), "");
    EXPECT_TRUE(first->running());
    // Exactly one window of the class, with the first saver's id: the second copy neither left a
    // window nor replaced the first one's.
    auto savers = sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass");
    ASSERT_EQ(savers.size(), 1u);
    EXPECT_EQ(savers[0], w);
    EXPECT_EQ(sweet_test::mapped_top_levels(x.dpy()).back(), w);
    ASSERT_TRUE(xdotool({"key", "a"}));
    EXPECT_EQ(first->wait(seconds(1)), 0);
}

// A user with two displays (two seats, a local and a remote session) gets a saver on each; a
// second one on the same display, however its name is spelt, still ends at once.
TEST_F(Saver, EachDisplayHasASaverOfItsOwn) {
    Xvfb other(kWidth, kHeight);
    ASSERT_TRUE(other.ok()) << other.error();
    auto first = start();
    ::Window w = wait_for_saver(*first);
    ASSERT_NE(w, 0u) << first->err();

    auto second = start({{"DISPLAY", other.name()}});
    ::Window w2 = sweet_test::wait_for_saver(other.dpy(), *second);
    EXPECT_NE(w2, 0u) << "the other display gets its saver; " << second->err();
    EXPECT_TRUE(first->running());

    // ":N.0" is ":N", the first saver's display. (Debian 13's X library takes no "unix:N".)
    auto again = start({{"DISPLAY", x.name() + ".0"}});
    EXPECT_EQ(again->wait(seconds(2)), 0);
    EXPECT_EQ(again->err(), "");
    EXPECT_EQ(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").size(), 1u);

    ASSERT_TRUE(xdotool({"key", "a"}));
    EXPECT_EQ(first->wait(seconds(2)), 0);
    EXPECT_TRUE(second->running()) << "ending one saver leaves the other display's";
    ASSERT_TRUE(sweet_test::xdotool(other.name(), {"key", "a"}));
    EXPECT_EQ(second->wait(seconds(2)), 0);
}

// The unlock prompt and the wrong-password notice appear inside the saver, above it, and take
// the keys while the saver keeps its grabs.
TEST_F(Saver, ThePasswordPromptTakesTheKeysAboveTheSaver) {
    settings("PWProtected=1\n");  // and no password stored: the empty entry is the right one
    auto saver = start();
    ::Window w = wait_for_saver(*saver);
    ASSERT_NE(w, 0u) << saver->err();
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return dialogs_shown() == 1 || !saver->running(); },
                                       seconds(5)))
        << "the prompt appears";
    ASSERT_TRUE(saver->running());
    // A wrong entry: the keys reach the prompt's field, so the notice follows.
    ASSERT_TRUE(xdotool({"type", "abc"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return dialogs_shown() == 2 || !saver->running(); },
                                       seconds(5)))
        << "the wrong-password notice appears";
    EXPECT_TRUE(saver->running());
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return dialogs_shown() == 0; }, seconds(5)));
    EXPECT_TRUE(saver->running()) << "a wrong password keeps the saver";
    EXPECT_TRUE(sweet_test::on_top(x.dpy(), w));
    // The next key asks again; the right (empty) entry ends the saver.
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return dialogs_shown() == 1 || !saver->running(); },
                                       seconds(5)));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver->wait(seconds(2)), 0);
}

TEST_F(Saver, SignalsEndItWithExitCodeZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto saver = start();
        ASSERT_NE(wait_for_saver(*saver), 0u) << saver->err();
        saver->signal(sig);
        EXPECT_EQ(saver->wait(seconds(1)), 0);
        // The process has ended by now, so a window still found here would belong to nothing that
        // could remove it.
        EXPECT_TRUE(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty());
    }
}

TEST_F(Saver, ASignalEndsItEvenWhileThePromptIsOpen) {
    settings("PWProtected=1\n");
    auto saver = start();
    ::Window w = wait_for_saver(*saver);
    ASSERT_NE(w, 0u) << saver->err();
    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return dialogs_shown() > 0; }, seconds(5)))
        << "the prompt appears";
    // A protected run that a signal ends is no unlock: the caller sees it killed by the signal.
    saver->signal(SIGTERM);
    EXPECT_EQ(saver->wait(seconds(1)), -SIGTERM);
}

TEST_F(Saver, WithoutTheKeyboardItDoesNotStart) {
    // Another program holds the keyboard for the whole time the saver tries.
    ASSERT_EQ(XGrabKeyboard(x.dpy(), DefaultRootWindow(x.dpy()), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(x.dpy(), False);
    // The grab belongs to the test's own connection, a different client from the saver, so every
    // attempt of the saver is refused until it gives up.
    auto saver = start();
    EXPECT_EQ(saver->wait(seconds(5)), 0);
    EXPECT_EQ(saver->err(), "") << "without protection a start that fails is quiet";
    EXPECT_TRUE(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty());

    // With protection on, a screen it could not lock is said so, with an exit code of its own.
    settings("PWProtected=1\n");
    // The keyboard is still held from above; only the settings have changed between the two
    // starts.
    saver = start();
    EXPECT_EQ(saver->wait(seconds(5)), 3);
    std::string err = saver->err();
    EXPECT_NE(err.find("could not be locked"), std::string::npos) << err;
    // Exactly one newline means exactly one line of output, ended properly.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty());
    XUngrabKeyboard(x.dpy(), CurrentTime);
    XSync(x.dpy(), False);
}

TEST_F(Saver, WithProtectionASecondStartStillEndsQuietlyWithZero) {
    settings("PWProtected=1\n");
    auto first = start();
    ASSERT_NE(wait_for_saver(*first), 0u) << first->err();
    auto second = start();
    EXPECT_EQ(second->wait(seconds(5)), 0);
    EXPECT_EQ(second->err(), "");
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(seconds(5)), -SIGTERM) << "a signal is no unlock";
}

TEST_F(Saver, NoDisplayIsOneLineAndExitCodeOne) {
    for (const char *display : {"", ":4711"}) {
        SCOPED_TRACE(display);
        std::string err;
        EXPECT_EQ(sweet_test::run({sweet_test::build_path("sweetsav"), "/s"}, home.env(display),
                                  seconds(10), &err),
                  1);
        EXPECT_NE(err.find("sweetsav-snapshot"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(Saver, OnWaylandWithAPasswordItSaysSoAndDoesNotStart) {
    settings("PWProtected=1\n");
    std::string err;
    auto e = env();
    // Changes only this copy of the environment. DISPLAY still names a working X server, so the
    // refusal can come only from the Wayland variable together with the password setting.
    e["WAYLAND_DISPLAY"] = "wayland-0";
    // A screen left unlocked is no success: exit code 3, could not lock.
    EXPECT_EQ(sweet_test::run({sweet_test::build_path("sweetsav"), "/s"}, e, seconds(10), &err), 3);
    EXPECT_NE(err.find("Wayland"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty());

    // Without password protection there is nothing to pretend: it runs.
    settings("PWProtected=0\n");
    auto saver = start({{"WAYLAND_DISPLAY", "wayland-0"}});
    EXPECT_NE(wait_for_saver(*saver), 0u) << saver->err();
    saver->signal(SIGTERM);
    EXPECT_EQ(saver->wait(seconds(5)), 0);
}

TEST(SaverConnection, LosingTheDisplayEndsItWithOneLineAndExitCodeOne) {
    sweet_test::SaverHome home;
    auto x = std::make_unique<Xvfb>(kWidth, kHeight);
    ASSERT_TRUE(x->ok()) << x->error();
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, home.env(x->name()));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return !sweet_test::windows_of_class(x->dpy(), "WindowsScreenSaverClass").empty(); },
        seconds(10)))
        << saver.err();
    x.reset();  // the server goes away
    EXPECT_EQ(saver.wait(seconds(5)), 1);
    EXPECT_NE(saver.err().find("lost the connection"), std::string::npos) << saver.err();
    EXPECT_EQ(std::count(saver.err().begin(), saver.err().end(), '\n'), 1) << saver.err();
}

}  // namespace
