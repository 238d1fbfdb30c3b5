// sweetsav-guard with the fake drawing process on a private Xvfb: the drawer's frames show on
// the screen and the frozen image reached it, keys reach it with their modifiers and map, its
// verdict (or, unprotected, its exit) ends the run, a drawer that dies or lies is replaced, one
// that keeps dying leaves the holder's own prompt (protected) or ends the run with 1, the three
// ending signals end the holder as they would any program, and only the holder talks to X.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "tests/e2e/holder_fixture.h"
#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>

using namespace std::chrono;
using namespace holder_test;

namespace {

constexpr int kWidth = 640, kHeight = 480;

class HolderFrames : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(x.ok()) << x.error(); }

    bool Key(const char *name) { return sweet_test::xdotool(x.name(), {"key", name}); }

    // The holder is up, its drawer's first frame on the screen.
    void StartAndWaitForFrames(bool protect, std::map<std::string, std::string> env = {}) {
        env.emplace("FAKE_DRAWER_END_KEY", std::to_string(Keycode(x.dpy(), "Return")));
        run.Start(x.name(), protect, env);
        ASSERT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight); },
                                           seconds(5)))
            << "the drawer's colour never showed; " << run.holder().err();
    }

    sweet_test::Xvfb x{kWidth, kHeight};
    HolderRun run;
};

TEST_F(HolderFrames, TheDrawersFramesShowOverTheFrozenImageItWasGiven) {
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    auto start = steady_clock::now();
    StartAndWaitForFrames(true);
    EXPECT_LT(steady_clock::now() - start, seconds(1)) << "the first frame took over a second";
    // The echo square lies in the bottom right quarter, painted in the top left one's colour:
    // only a drawer that found the frozen image in its memory paints it so.
    EXPECT_EQ(Hex(RootPixel(x.dpy(), kWidth - kEchoInset + 8, kHeight - kEchoInset + 8)),
              Hex(sweet_test::kQuarterColours[0]));
    EXPECT_TRUE(run.WaitForLine("frozen " + Hex(sweet_test::kQuarterColours[0])));
    // The whole screen, 4 bytes a pixel, at 96 dpi with no Xft.dpi set, one monitor.
    auto screens = run.Lines("screen ");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].substr(0, 23), "screen 640 480 2560 96 ") << screens[0];
    EXPECT_NE(screens[0].find(" 1 0,0,640,480"), std::string::npos) << screens[0];
    // Descriptor 3 is its channel, and the keyboard's map came whole and sealed.
    EXPECT_EQ(run.Count("start 3 "), 1u);
    auto maps = run.Lines("keymap ");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_NE(maps[0].find(" xkb_keymap sealed"), std::string::npos) << maps[0];
    EXPECT_EQ(run.Count("modifiers 0 0 0 0"), 1u);
}

TEST_F(HolderFrames, KeysReachTheDrawerWithTheirModifiersAndItsNextFrameShows) {
    StartAndWaitForFrames(true);
    unsigned a = Keycode(x.dpy(), "a");
    ASSERT_TRUE(Key("a"));
    EXPECT_TRUE(run.WaitForLine("key " + std::to_string(a) + " 1"));
    EXPECT_TRUE(run.WaitForLine("key " + std::to_string(a) + " 0"));
    EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight, 1); },
                                       seconds(2)))
        << "the frame after the key";
    // Shift is held down with the next key: the modifiers come before it, then go back.
    ASSERT_TRUE(Key("shift+b"));
    unsigned b = Keycode(x.dpy(), "b");
    ASSERT_TRUE(run.WaitForLine("key " + std::to_string(b) + " 0"));
    auto log = run.Log();
    auto at = [&](const std::string &line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    EXPECT_LT(at("modifiers 1 0 0 0"), at("key " + std::to_string(b) + " 1"));
    EXPECT_TRUE(run.Count("modifiers 0 0 0 0") >= 2) << "shift let go is told too";
    // Buttons and motion come as well.
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"mousemove", "300", "200"}));
    EXPECT_TRUE(run.WaitForLine("motion 300 200"));
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"click", "4"}));
    EXPECT_TRUE(run.WaitForLine("button 4 1"));
    EXPECT_TRUE(run.WaitForLine("button 4 0"));
}

// How a run ends, by who says so: the verdict ends either kind of run; a drawer's own exit
// with 0 ends only an unprotected one (a protected one gets a fresh drawer).
TEST_F(HolderFrames, TheVerdictEndsEveryRunAndAnExitOnlyAnUnprotectedOne) {
    struct Case {
        bool protect;
        const char *mode;
        bool ends;
    } cases[] = {{true, "", true}, {false, "", true}, {false, "exit", true}, {true, "exit", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.protect ? "protected" : "unprotected") + " mode '" + c.mode +
                     "'");
        HolderRun one;
        one.Start(x.name(), c.protect,
                  {{"FAKE_DRAWER_MODE", c.mode},
                   {"FAKE_DRAWER_END_KEY", std::to_string(Keycode(x.dpy(), "Return"))}});
        ASSERT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight); },
                                           seconds(5)));
        ASSERT_TRUE(Key("Return"));
        if (c.ends) {
            EXPECT_EQ(one.holder().wait(seconds(5)), 0) << one.holder().err();
            EXPECT_TRUE(Covers(x.dpy(), x.name()).empty()) << "the covers are gone";
        } else {
            EXPECT_TRUE(
                sweet_test::wait_until([&] { return one.Count("start ") >= 2; }, seconds(3)))
                << "a fresh drawer";
            EXPECT_TRUE(one.holder().running());
            EXPECT_EQ(Covers(x.dpy(), x.name()).size(), 1u);
        }
    }
}

// The frame memory's size is sealed: a drawer cannot cut it short under the holder and the
// server.
TEST_F(HolderFrames, ADrawerCannotShrinkTheFrameMemory) {
    StartAndWaitForFrames(true, {{"FAKE_DRAWER_MODE", "shrink"}});
    EXPECT_EQ(run.Count("shrink refused"), 1u);
    ASSERT_TRUE(Key("a"));
    EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight, 1); },
                                       seconds(2)));
    EXPECT_TRUE(run.holder().running());
}

// A drawer that sends what only the holder sends is killed and replaced; the run goes on.
TEST_F(HolderFrames, ADrawerThatLiesIsReplaced) {
    StartAndWaitForFrames(true, {{"FAKE_DRAWER_MODE", "lie"}});
    EXPECT_TRUE(sweet_test::wait_until([&] { return run.Count("start ") == 2; }, seconds(5)));
    EXPECT_EQ(run.Count("lie"), 1u);
    EXPECT_TRUE(run.holder().running());
    // The fresh one takes the keys.
    ASSERT_TRUE(Key("a"));
    EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight, 1); },
                                       seconds(2)));
}

// Protected, five deaths in a minute leave the holder's own prompt, white text on black, which
// takes the right password; unprotected, they end the run with 1 and one line.
TEST_F(HolderFrames, ADrawerThatKeepsDyingLeavesTheOwnPromptOrEndsAnUnprotectedRun) {
    {
        HolderRun unprotected;
        unprotected.Start(x.name(), false, {{"FAKE_DRAWER_MODE", "die"}});
        EXPECT_EQ(unprotected.holder().wait(seconds(10)), 1);
        const std::string &err = unprotected.holder().err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("sweetsav: ", 0), 0u) << err;
        EXPECT_EQ(unprotected.Count("start "), 5u);
    }
    run.Start(x.name(), true, {{"FAKE_DRAWER_MODE", "die"}});
    auto white_on_black = [&] {
        cairo_surface_t *s = sweet_test::screenshot(x.dpy());
        if (!s) return false;
        int white = 0, black = 0;
        for (int y = 0; y < kHeight; y += 2)
            for (int xx = 0; xx < kWidth; xx += 2) {
                uint32_t p = sweet_test::pixel_at(s, xx, y);
                white += p == 0xFFFFFF;
                black += p == 0;
            }
        cairo_surface_destroy(s);
        return white > 20 && black > kWidth * kHeight / 8;
    };
    ASSERT_TRUE(sweet_test::wait_until(white_on_black, seconds(10))) << run.holder().err();
    EXPECT_EQ(run.Count("start "), 5u) << "no drawer after the fifth";
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"type", "--delay", "20", "xx"}));
    ASSERT_TRUE(Key("Return"));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(run.holder().running()) << "a wrong password ends nothing";
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"type", "--delay", "20", "pw1"}));
    ASSERT_TRUE(Key("Return"));
    EXPECT_EQ(run.holder().wait(seconds(5)), 0) << run.holder().err();
}

// SIGTERM, SIGINT and SIGHUP end a protected run as killed by them, never with the right
// password's 0, and the screen is given back first; other signals change nothing.
TEST_F(HolderFrames, TheEndingSignalsEndTheRunAsKilledByThemAfterUncovering) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        HolderRun one;
        one.Start(x.name(), true);
        ASSERT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight); },
                                           seconds(5)));
        if (sig == SIGTERM) {
            // Every other signal a session may send is ignored, a sent SIGSEGV included.
            for (int other : {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGQUIT, SIGTSTP, SIGSEGV}) {
                one.holder().signal(other);
                std::this_thread::sleep_for(milliseconds(50));
                EXPECT_TRUE(one.holder().running()) << strsignal(other);
            }
        }
        one.holder().signal(sig);
        EXPECT_EQ(one.holder().wait(seconds(5)), -sig) << one.holder().err();
        EXPECT_TRUE(Covers(x.dpy(), x.name()).empty());
        // The grabs are gone: this client can take the keyboard.
        EXPECT_EQ(XGrabKeyboard(x.dpy(), DefaultRootWindow(x.dpy()), False, GrabModeAsync,
                                GrabModeAsync, CurrentTime),
                  GrabSuccess);
        XUngrabKeyboard(x.dpy(), CurrentTime);
        XSync(x.dpy(), False);
    }
}

// The X-Resource extension's client ids with their process ids: the holder's is among them, the
// drawer's is not. A drawer told to open the display itself shows that the check would see it.
TEST_F(HolderFrames, OnlyTheHolderHasAConnectionToTheServer) {
    auto clients_by_pid = [&] {
        std::vector<pid_t> pids;
        XResClientIdSpec spec{0, XRES_CLIENT_ID_PID_MASK};
        long n = 0;
        XResClientIdValue *ids = nullptr;
        if (XResQueryClientIds(x.dpy(), 1, &spec, &n, &ids) != Success) return pids;
        for (long i = 0; i < n; ++i)
            if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
                pids.push_back(XResGetClientPid(&ids[i]));
        XResClientIdsDestroy(n, ids);
        return pids;
    };
    auto drawer_pid = [](const HolderRun &r) {
        auto s = r.Lines("start ");
        return s.empty() ? 0 : static_cast<pid_t>(std::atoi(s.back().c_str() + 8));
    };
    struct Case {
        bool protect;
        const char *mode;
    } cases[] = {{true, ""}, {false, ""}, {true, "x11"}};
    for (const Case &c : cases) {
        std::string mode = c.mode;
        SCOPED_TRACE((c.protect ? "protected, mode '" : "unprotected, mode '") + mode + "'");
        HolderRun one;
        one.Start(x.name(), c.protect, {{"FAKE_DRAWER_MODE", mode}});
        ASSERT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight); },
                                           seconds(5)));
        pid_t drawer = drawer_pid(one);
        ASSERT_GT(drawer, 0);
        std::this_thread::sleep_for(milliseconds(200));  // time for a connection to be made
        auto pids = clients_by_pid();
        auto has = [&](pid_t p) { return std::find(pids.begin(), pids.end(), p) != pids.end(); };
        EXPECT_TRUE(has(one.holder().pid()));
        EXPECT_EQ(has(drawer), mode == "x11");
        one.holder().signal(SIGTERM);
        one.holder().wait(seconds(5));
    }
}

// The drawer asks for the pointer at (5000, 7), a beep and the pointer shown: the pointer goes
// to the screen's edge, the bell rings once, and the grab's cursor is the arrow, then hidden
// again.
TEST_F(HolderFrames, TheDrawersRequestsMoveThePointerRingTheBellAndShowThePointer) {
    sweet_test::BellCounter bells(x.dpy());
    ASSERT_TRUE(bells.ok());
    StartAndWaitForFrames(true, {{"FAKE_DRAWER_ASK_KEY", std::to_string(Keycode(x.dpy(), "w"))}});
    auto cursor_pixels = [&] {
        XFixesCursorImage *c = XFixesGetCursorImage(x.dpy());
        if (!c) return -1;
        int n = 0;
        for (int i = 0; i < c->width * c->height; ++i) n += (c->pixels[i] >> 24) != 0;
        XFree(c);
        return n;
    };
    auto pointer = [&] {
        ::Window r, c;
        int rx = -1, ry = -1, wx, wy;
        unsigned m;
        XQueryPointer(x.dpy(), DefaultRootWindow(x.dpy()), &r, &c, &rx, &ry, &wx, &wy, &m);
        return std::make_pair(rx, ry);
    };
    EXPECT_EQ(cursor_pixels(), 0) << "hidden over the frames";
    bells.reset();
    ASSERT_TRUE(Key("w"));
    EXPECT_TRUE(sweet_test::wait_until([&] { return pointer() == std::make_pair(kWidth - 1, 7); },
                                       seconds(2)));
    EXPECT_TRUE(sweet_test::wait_until([&] { return cursor_pixels() > 0; }, seconds(2)));
    EXPECT_TRUE(sweet_test::wait_until([&] { return bells.count() == 1; }, seconds(2)));
    ASSERT_TRUE(Key("w"));
    EXPECT_TRUE(sweet_test::wait_until([&] { return cursor_pixels() == 0; }, seconds(2)));
}

// Xft.dpi as the resource database has it reaches the drawer; a new keyboard map is sent again.
TEST_F(HolderFrames, TheDpiAndEveryNewKeyboardMapReachTheDrawer) {
    std::string rms = "Xft.dpi:\t144\n";
    XChangeProperty(x.dpy(), DefaultRootWindow(x.dpy()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(rms.data()),
                    static_cast<int>(rms.size()));
    XSync(x.dpy(), False);
    StartAndWaitForFrames(true);
    auto screens = run.Lines("screen ");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].substr(0, 24), "screen 640 480 2560 144 ") << screens[0];
    ASSERT_EQ(run.Count("keymap "), 1u);
    ASSERT_EQ(sweet_test::run({"/usr/bin/setxkbmap", "-display", x.name(), "-layout", "de"}, {},
                              seconds(10)),
              0);
    EXPECT_TRUE(sweet_test::wait_until([&] { return run.Count("keymap ") >= 2; }, seconds(3)));
    auto maps = run.Lines("keymap ");
    EXPECT_NE(maps.back().find(" xkb_keymap sealed"), std::string::npos) << maps.back();
}

// A drawer that answers no ping for 5 s is killed and replaced.
TEST_F(HolderFrames, ADrawerThatStopsAnsweringIsReplaced) {
    StartAndWaitForFrames(true, {{"FAKE_DRAWER_MODE", "mute"}});
    auto start = steady_clock::now();
    ASSERT_TRUE(sweet_test::wait_until([&] { return run.Count("start ") >= 2; }, seconds(10)));
    EXPECT_GE(steady_clock::now() - start, milliseconds(4000)) << "not before its 5 s of silence";
    EXPECT_TRUE(run.holder().running());
}

// With the keyboard held by another client for good: a protected start gives up within about a
// second with exit code 3 and one line; an unprotected one ends quietly with 0.
TEST_F(HolderFrames, AStartThatCannotGrabSaysSoOnlyWhenProtected) {
    ASSERT_EQ(XGrabKeyboard(x.dpy(), DefaultRootWindow(x.dpy()), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(x.dpy(), False);
    for (bool protect : {true, false}) {
        SCOPED_TRACE(protect ? "protected" : "unprotected");
        HolderRun one;
        auto start = steady_clock::now();
        one.Start(x.name(), protect);
        EXPECT_EQ(one.holder().wait(seconds(5)), protect ? 3 : 0);
        EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
        EXPECT_EQ(one.holder().err(),
                  protect ? "sweetsav: password protection is on, but the screen could not be "
                            "locked (the keyboard or pointer is held by another program)\n"
                          : "");
        EXPECT_EQ(one.Count("start "), 0u) << "no drawer";
    }
    XUngrabKeyboard(x.dpy(), CurrentTime);
}

// One pixel of a screen's root as 8-bit red, green and blue, whatever the visual's layout.
uint32_t RootRgb(Display *dpy, int screen, int x, int y) {
    XImage *img = XGetImage(dpy, RootWindow(dpy, screen), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    Visual *v = DefaultVisual(dpy, screen);
    uint32_t rgb = 0;
    for (unsigned long mask : {v->red_mask, v->green_mask, v->blue_mask}) {
        int shift = __builtin_ctzl(mask);
        unsigned long top = mask >> shift;
        rgb = (rgb << 8) | static_cast<uint32_t>(((p & mask) >> shift) * 255 / top);
    }
    return rgb;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The frames show the same without MIT-SHM (sent from the mapping) and on a 16-bit screen
// (converted on the way); a second X screen is covered black.
TEST(HolderPaths, TheFramesShowOnEveryServerAndOtherScreensAreBlack) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int tolerance;  // a 16-bit pixel keeps 5 or 6 bits of each channel
    } cases[] = {{"MIT-SHM", {}, 0},
                 {"no MIT-SHM", {"-extension", "MIT-SHM"}, 0},
                 {"16 bits", {"-screen", "0", "640x480x16"}, 8},
                 {"two screens", {"-screen", "1", "320x240x24"}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sweet_test::Xvfb x(kWidth, kHeight, c.args);
        ASSERT_TRUE(x.ok()) << x.error();
        bool two = ScreenCount(x.dpy()) == 2;
        if (two) {
            XSetWindowBackground(x.dpy(), RootWindow(x.dpy(), 1), 0x345612);
            XClearWindow(x.dpy(), RootWindow(x.dpy(), 1));
            XSync(x.dpy(), False);
        }
        HolderRun run;
        run.Start(x.name(), true, {{"FAKE_DRAWER_END_KEY", "36"}});
        EXPECT_TRUE(sweet_test::wait_until(
            [&] {
                return Near(RootRgb(x.dpy(), 0, kWidth / 2, kHeight / 2), kDrawerColours[0],
                            c.tolerance);
            },
            seconds(5)))
            << Hex(RootRgb(x.dpy(), 0, kWidth / 2, kHeight / 2)) << " " << run.holder().err();
        if (two) {
            EXPECT_TRUE(sweet_test::wait_until([&] { return RootRgb(x.dpy(), 1, 160, 120) == 0; },
                                               seconds(2)))
                << Hex(RootRgb(x.dpy(), 1, 160, 120));
        }
        run.holder().signal(SIGTERM);
        EXPECT_EQ(run.holder().wait(seconds(5)), -SIGTERM);
    }
}

}  // namespace
