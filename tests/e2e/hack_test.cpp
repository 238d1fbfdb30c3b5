// sweetsav-hack on a private Xvfb as xscreensaver runs it: hearts in the window it is given, the
// screenshot start, resizes, no grabs, and SIGTERM ending it with exit code 0.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <thread>

#include "tests/support/xvfb.h"

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::Xvfb;

namespace {

// Each test gets a server and a settings directory of its own. The test is a second client of that
// server: it makes the windows, hands their ids to the program and judges the program by what it
// sees on the server.
class Hack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        mkdir((dir.path() + "/config").c_str(), 0700);
    }

    std::unique_ptr<Child> start(std::vector<std::string> args,
                                 std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> env = {{"DISPLAY", x.name()},
                                                  {"XDG_CONFIG_HOME", dir.path() + "/config"},
                                                  {"XSCREENSAVER_WINDOW", ""}};
        // Assignment lets a test replace one of the defaults above, for instance to point DISPLAY
        // elsewhere, and not merely add to them.
        for (auto &[k, v] : extra) env[k] = v;
        args.insert(args.begin(), sweet_test::build_path("tools/hack/sweetsav-hack"));
        return std::make_unique<Child>(args, env);
    }

    ::Window make_window(int w, int h, unsigned long colour) {
        ::Window win =
            XCreateSimpleWindow(x.dpy(), DefaultRootWindow(x.dpy()), 10, 10,
                                static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, colour);
        XMapWindow(x.dpy(), win);
        // The id goes to another process on another connection, so the server must have handled
        // the creation before that process starts; a request still in the local buffer would leave
        // it with an unknown window.
        XSync(x.dpy(), False);
        return win;
    }

    // Pixels of the window (from x0, y0 on) that are neither `background` nor `also`.
    int changed_pixels(::Window w, uint32_t background, int x0 = 0, int y0 = 0,
                       uint32_t also = 0x808080) {
        cairo_surface_t *shot = sweet_test::screenshot(x.dpy(), w);
        // A failed capture gives -1, which satisfies neither the "more than n" waits nor the
        // "exactly 0" one, so the caller simply polls again.
        if (!shot) return -1;
        int n = 0;
        // The default for the second colour is the grey that most tests give their window. With
        // background 0, neither pixels the program has blackened nor grey ones it has not reached
        // yet count, which leaves the hearts.
        for (int y = y0; y < cairo_image_surface_get_height(shot); ++y)
            for (int x1 = x0; x1 < cairo_image_surface_get_width(shot); ++x1)
                n += sweet_test::pixel_at(shot, x1, y) != background &&
                     sweet_test::pixel_at(shot, x1, y) != also;
        cairo_surface_destroy(shot);
        return n;
    }

    static std::string hex(::Window w) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%lx", w);
        return buf;
    }

    Xvfb x{640, 480};
    sweet_test::TempDir dir;
};

TEST_F(Hack, DrawsHeartsIntoTheWindowItIsGivenAndEndsOnSigterm) {
    ::Window w = make_window(320, 240, 0x808080);
    auto hack = start({"--window-id", hex(w)});
    // Without a screenshot the window starts black, then hearts come.
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return changed_pixels(w, 0) > 200 || !hack->running(); }, seconds(5)))
        << hack->err();
    // The wait above also ends when the program exits, to save the full timeout on a crash. This
    // check tells the two outcomes apart.
    EXPECT_TRUE(hack->running()) << hack->err();
    // The server refuses a grab while another client holds the keyboard, so success here shows
    // that the program holds none.
    EXPECT_EQ(XGrabKeyboard(x.dpy(), DefaultRootWindow(x.dpy()), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess)
        << "the module never grabs";
    XUngrabKeyboard(x.dpy(), CurrentTime);
    XSync(x.dpy(), False);
    // The single top-level window is the one this test made itself.
    EXPECT_EQ(sweet_test::mapped_top_levels(x.dpy()).size(), 1u)
        << "the module never makes a window";
    hack->signal(SIGTERM);
    EXPECT_EQ(hack->wait(seconds(1)), 0);
    EXPECT_EQ(hack->err(), "");
}

TEST_F(Hack, RootDrawsIntoXscreensaversWindow) {
    ::Window w = make_window(300, 200, 0x808080);
    // The id is passed in decimal here, while hex() gives the option its 0x form; both spellings
    // must be understood.
    auto hack = start({"--root"}, {{"XSCREENSAVER_WINDOW", std::to_string(w)}});
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return changed_pixels(w, 0) > 200 || !hack->running(); }, seconds(5)))
        << hack->err();
    hack->signal(SIGTERM);
    EXPECT_EQ(hack->wait(seconds(1)), 0);
}

TEST_F(Hack, RootWithoutXscreensaverDrawsOnTheRootWindow) {
    auto hack = start({"-root"});
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return changed_pixels(DefaultRootWindow(x.dpy()), 0) > 200 || !hack->running(); },
        seconds(5)))
        << hack->err();
    hack->signal(SIGTERM);
    EXPECT_EQ(hack->wait(seconds(1)), 0);
}

TEST_F(Hack, StartsOnTheScreenshotOfTheWindow) {
    ::Window w = make_window(200, 100, 0);
    Pixmap shot =
        XCreatePixmap(x.dpy(), w, 200, 100, static_cast<unsigned>(DefaultDepth(x.dpy(), 0)));
    GC gc = XCreateGC(x.dpy(), shot, 0, nullptr);
    // One flat colour makes the comparison exact: the window starts black, so before the
    // screenshot is painted all 20000 of its pixels differ from this colour.
    XSetForeground(x.dpy(), gc, 0x2E86B0);
    XFillRectangle(x.dpy(), shot, gc, 0, 0, 200, 100);
    XFreeGC(x.dpy(), gc);
    Atom prop = XInternAtom(x.dpy(), "_SCREENSAVER_SCREENSHOT", False);
    // Xlib takes format 32 data as an array of longs, whatever their size in memory. A Pixmap id
    // is an unsigned long, so its address can be passed directly as one element.
    XChangeProperty(x.dpy(), w, prop, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&shot), 1);
    // The property has to be on the server before the program starts, or it could look for the
    // screenshot and find none.
    XSync(x.dpy(), False);
    auto hack = start({"--window-id", hex(w), "--speed", "5000"});
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return changed_pixels(w, 0x2E86B0) == 0 || !hack->running(); }, seconds(5)))
        << "the window shows the screenshot " << hack->err();
    hack->signal(SIGTERM);
    EXPECT_EQ(hack->wait(seconds(1)), 0);
    // The pixmap belongs to the test and is freed only once the program has ended, as the program
    // may read it while it runs.
    XFreePixmap(x.dpy(), shot);
}

TEST_F(Hack, FollowsAResizeWithANewCycle) {
    ::Window w = make_window(200, 100, 0x808080);
    auto hack = start({"--window-id", hex(w)});
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return changed_pixels(w, 0) > 100 || !hack->running(); }, seconds(5)))
        << hack->err();
    // The first wait made sure that hearts were already drawn at the old size, so the resize
    // reaches a running cycle and not the start-up.
    XResizeWindow(x.dpy(), w, 400, 300);
    XSync(x.dpy(), False);
    // Hearts land on the whole new size, beyond the old one too (black where none is yet).
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            // The two counts cover the strip right of the old width of 200 and the one below the
            // old height of 100. Black and the window's grey are left out, so a strip that was
            // merely cleared or exposed does not pass.
            return (changed_pixels(w, 0, 200, 0) > 100 && changed_pixels(w, 0, 0, 100) > 100) ||
                   !hack->running();
        },
        seconds(5)))
        << hack->err();
    EXPECT_TRUE(hack->running()) << hack->err();
    hack->signal(SIGTERM);
    EXPECT_EQ(hack->wait(seconds(1)), 0);
}

// In each case the file says the opposite of the switch, so the expected picture can only come
// from the switch winning. The speed given on the command line likewise differs from the file's
// 50.
TEST_F(Hack, TheWipeSwitchOverridesTheSettingsFile) {
    // The first tick of a run with the wipe draws a black outline; without, a coloured heart.
    struct {
        const char *file, *option;
        bool wipe;
    } cases[] = {{"DoBlackHeart=0\n", "--wipe", true}, {"DoBlackHeart=1\n", "--no-wipe", false}};
    mkdir((dir.path() + "/config/sweetsav").c_str(), 0700);
    for (auto &c : cases) {
        SCOPED_TRACE(c.option);
        // The file is written anew for each case and closed before the program starts, so that its
        // text is on disk when it is read.
        std::FILE *f = std::fopen((dir.path() + "/config/sweetsav/control.ini").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "[ScreenSaver.Sweetsav]\n%sSpeed=50\n", c.file);
        std::fclose(f);
        ::Window w = make_window(200, 150, 0xFFFFFF);
        Pixmap shot =
            XCreatePixmap(x.dpy(), w, 200, 150, static_cast<unsigned>(DefaultDepth(x.dpy(), 0)));
        GC gc = XCreateGC(x.dpy(), shot, 0, nullptr);
        // A white start is needed to tell the two outcomes apart: a run without a screenshot
        // begins black, and that black would be counted as the outline.
        XSetForeground(x.dpy(), gc, 0xFFFFFF);
        XFillRectangle(x.dpy(), shot, gc, 0, 0, 200, 150);
        XFreeGC(x.dpy(), gc);
        Atom prop = XInternAtom(x.dpy(), "_SCREENSAVER_SCREENSHOT", False);
        XChangeProperty(x.dpy(), w, prop, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&shot), 1);
        XSync(x.dpy(), False);
        auto hack = start({"--window-id", hex(w), c.option, "--speed", "400"});
        int coloured = 0, black = 0;
        ASSERT_TRUE(sweet_test::wait_until(
            [&] {
                cairo_surface_t *s = sweet_test::screenshot(x.dpy(), w);
                if (!s) return false;
                // The counts start over with each capture. The wait stops at the first one that
                // shows anything besides white, and its numbers stay behind for the checks after
                // the wait.
                coloured = black = 0;
                for (int y = 0; y < 150; ++y)
                    for (int x1 = 0; x1 < 200; ++x1) {
                        uint32_t p = sweet_test::pixel_at(s, x1, y);
                        black += p == 0;
                        coloured += p != 0 && p != 0xFFFFFF;
                    }
                cairo_surface_destroy(s);
                // If the program dies before it draws, both counts are 0 and the "greater than 0"
                // check of either branch fails.
                return black + coloured > 0 || !hack->running();
            },
            seconds(5)))
            << hack->err();
        if (c.wipe) {
            EXPECT_EQ(coloured, 0) << "the first tick is an outline of the wipe";
            EXPECT_GT(black, 0);
        } else {
            // Black is not checked in this branch; what marks a heart is that some pixels are
            // neither black nor white.
            EXPECT_GT(coloured, 0) << "the first tick is a candy heart";
        }
        hack->signal(SIGTERM);
        EXPECT_EQ(hack->wait(seconds(1)), 0);
        XFreePixmap(x.dpy(), shot);
        XDestroyWindow(x.dpy(), w);
        XSync(x.dpy(), False);
    }
}

TEST_F(Hack, EndsQuietlyWhenItsWindowGoes) {
    ::Window w = make_window(100, 100, 0);
    auto hack = start({"--window-id", hex(w)});
    // A drawn pixel proves that the program has found and uses the window. Destroying it earlier
    // could turn this into the case of a window that was never there, which ends with exit code 1
    // instead of 0.
    ASSERT_TRUE(sweet_test::wait_until([&] { return changed_pixels(w, 0) > 0 || !hack->running(); },
                                       seconds(5)));
    XDestroyWindow(x.dpy(), w);
    XSync(x.dpy(), False);
    EXPECT_EQ(hack->wait(seconds(2)), 0) << hack->err();
}

// A window or display that is not there is one line and exit code 1; a bad command line is
// one line, the pointer to --help, and exit code 2, as other Linux tools have it.
TEST_F(Hack, BadWindowIsOneLineAndExitCodeOneBadUsageTwoLinesAndExitCodeTwo) {
    ::Window gone = make_window(10, 10, 0);
    // Making a window and destroying it yields a well-formed id that names nothing. The sync makes
    // sure that it is gone before any program is given it.
    XDestroyWindow(x.dpy(), gone);
    XSync(x.dpy(), False);
    const std::string kTry = "Try 'sweetsav-hack --help' for more information.\n";
    struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int code;
        std::string says;  // in the first line
    } cases[] = {
        {{"--window-id", hex(gone)}, {}, 1, ""},
        {{"--root"}, {{"XSCREENSAVER_WINDOW", "nonsense"}}, 1, "XSCREENSAVER_WINDOW"},
        {{"--root"}, {{"XSCREENSAVER_WINDOW", hex(gone)}}, 1, ""},
        {{"--root"}, {{"DISPLAY", ""}}, 1, ""},
        {{"-root", "-display", ":9999"}, {}, 1, ""},
        {{"--window-id", "nonsense"}, {}, 2, "nonsense"},
        {{}, {}, 2, "--root or --window-id"},
        {{"--root", "--speed", "99999"}, {}, 2, "--speed"},
        {{"--root", "--frobnicate"}, {}, 2, "'--frobnicate'"},
        {{"--root", "-x"}, {}, 2, "'-x'"},
        {{"--root", "--speed"}, {}, 2, "'--speed' needs a value"},
        {{"--root", "--wipe=1"}, {}, 2, "'--wipe' takes no value"},
        {{"--root", "stray"}, {}, 2, "stray"},
        {{"--root", "--display"}, {}, 2, "'--display' needs a value"},
    };
    for (auto &c : cases) {
        std::string line;
        for (auto &a : c.args) line += a + " ";
        auto hack = start(c.args, c.env);
        EXPECT_EQ(hack->wait(seconds(5)), c.code) << line;
        const std::string &err = hack->err();
        // The exit code doubles as the expected number of lines: 1 for the error alone, 2 for the
        // error and the pointer to the help.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.code) << line << ": " << err;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the program's name.
        EXPECT_EQ(err.rfind("sweetsav-hack: ", 0), 0u) << line << ": " << err;
        // Only the text before the first line break is searched, so the second line cannot supply
        // the expected words.
        EXPECT_NE(err.substr(0, err.find('\n')).find(c.says), std::string::npos)
            << line << ": " << err;
        if (c.code == 2) {
            // The length is compared first because the subtraction is unsigned: for a shorter
            // message it would wrap to a huge position, and compare would throw.
            EXPECT_TRUE(err.size() > kTry.size() &&
                        err.compare(err.size() - kTry.size(), kTry.size(), kTry) == 0)
                << line << ": " << err;
        }
    }
}

// -display, as xscreensaver's modules take it, names the display instead of $DISPLAY.
TEST_F(Hack, TheDisplayOptionNamesTheDisplay) {
    for (const char *spelling : {"-display", "--display"}) {
        ::Window w = make_window(200, 150, 0x808080);
        // DISPLAY is overridden so that the option is the only thing that names the test's server.
        auto hack = start({spelling, x.name(), "--window-id", hex(w)}, {{"DISPLAY", ""}});
        // Grey is the only colour left out here, so the black start already counts: up to 30000
        // pixels change at once, and the test need not wait for hearts. Reaching the window at all
        // is the point.
        EXPECT_TRUE(sweet_test::wait_until(
            [&] { return changed_pixels(w, 0x808080) > 200 || !hack->running(); }, seconds(5)))
            << spelling << ": " << hack->err();
        EXPECT_TRUE(hack->running()) << spelling << ": " << hack->err();
        hack->signal(SIGTERM);
        EXPECT_EQ(hack->wait(seconds(2)), 0) << hack->err();
        // The second spelling gets a fresh grey window, so what the first run drew cannot pass for
        // its work.
        XDestroyWindow(x.dpy(), w);
        XSync(x.dpy(), False);
    }
}

}  // namespace
