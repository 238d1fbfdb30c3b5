// With two monitors, the unlock prompt of `sweetsav /s` is centred on the monitor that holds the
// pointer, not across both, and the help window of `sweetsav /c` opens on its dialog's monitor. A private Xvfb whose monitors are set through RandR; bounded waits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"
#include <X11/extensions/Xrandr.h>

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::window_titled;

namespace {

// The screen is exactly as wide as the two monitors that both tests lay side by side, 800 + 1024 =
// 1824, and as tall as the taller one. The left monitor is only 600 high, so the strip below it
// belongs to neither of the two, and a window placed by the whole screen's size lands visibly
// wrong.
constexpr int kWidth = 1824, kHeight = 768;

// Defines a monitor by geometry alone, with no output attached, then asks the server for its
// active monitors to learn whether the request took effect. The count includes monitors that were
// there before, so the first call of a test succeeds only if the server already had one.
bool add_monitor(Display *dpy, const char *name, int x, int y, int w, int h) {
    XRRMonitorInfo *m = XRRAllocateMonitor(dpy, 0);
    if (!m) return false;
    m->name = XInternAtom(dpy, name, False);
    m->x = x;
    m->y = y;
    m->width = w;
    m->height = h;
    // The physical size is in millimetres; four pixels to each gives about 100 dpi, e.g. 1024
    // pixels become 256 mm.
    m->mwidth = w / 4;
    m->mheight = h / 4;
    XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
    XFree(m);
    XSync(dpy, False);
    int n = 0;
    XRRMonitorInfo *all = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n);
    if (all) XRRFreeMonitors(all);
    return n >= 2;
}

TEST(Monitors, ThePromptIsCentredOnThePointersMonitor) {
    sweet_test::Xvfb x{kWidth, kHeight};
    ASSERT_TRUE(x.ok()) << x.error();
    struct stat st;
    ASSERT_EQ(::stat(sweet_test::build_path("sweetsav").c_str(), &st), 0) << "build sweetsav first";
    int major = 0, minor = 0;
    if (!XRRQueryVersion(x.dpy(), &major, &minor) || major * 100 + minor < 105 ||
        !add_monitor(x.dpy(), "LEFT", 0, 0, 800, 600) ||
        !add_monitor(x.dpy(), "RIGHT", 800, 0, 1024, 768))
        GTEST_SKIP() << "this X server cannot set monitors";
    XWarpPointer(x.dpy(), None, DefaultRootWindow(x.dpy()), 0, 0, 0, 0, 1300, 300);
    XSync(x.dpy(), False);

    sweet_test::SaverHome home;
    // Protection on and no password stored: an empty entry unlocks.
    home.write_settings("PWProtected=1\n");
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, home.env(x.name()));
    ::Window w = sweet_test::wait_for_saver(x.dpy(), saver);
    ASSERT_NE(w, 0u) << saver.err();

    auto xdotool = [&](std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    };
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    // The prompt is composed into the saver's frame: it is found in the screen's pixels.
    std::vector<sweet_test::ShownDialog> shown;
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return (shown = sweet_test::dialogs_on_screen(x.dpy())).size() == 1; }, seconds(5)))
        << "the prompt appears";
    const sweet_test::ShownDialog &a = shown[0];
    EXPECT_NEAR(a.x + a.width / 2, 800 + 1024 / 2, 1) << "centred on the right-hand monitor";
    EXPECT_NEAR(a.y + a.height / 2, 768 / 2, 1);
    EXPECT_GE(a.x, 800) << "it does not straddle the two monitors";

    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(5)), 0);
}

TEST(Monitors, TheHelpWindowOpensOnItsDialogsMonitor) {
    sweet_test::Xvfb x{kWidth, kHeight};
    ASSERT_TRUE(x.ok()) << x.error();
    int major = 0, minor = 0;
    if (!XRRQueryVersion(x.dpy(), &major, &minor) || major * 100 + minor < 105 ||
        !add_monitor(x.dpy(), "LEFT", 0, 0, 800, 600) ||
        !add_monitor(x.dpy(), "RIGHT", 800, 0, 1024, 768))
        GTEST_SKIP() << "this X server cannot set monitors";
    // The dialog has no owner, so it opens on the pointer's monitor: the left one.
    XWarpPointer(x.dpy(), None, DefaultRootWindow(x.dpy()), 0, 0, 0, 0, 300, 300);
    XSync(x.dpy(), False);
    sweet_test::SaverHome home;
    Child dialog({sweet_test::build_path("sweetsav"), "/c"}, home.env(x.name()));
    ::Window config = 0, help = 0;
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return (config = window_titled(x.dpy(), "Sweetfall Saver (version 2.2)")) != 0; },
        seconds(10)))
        << dialog.err();
    auto xdotool = [&](std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    };
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(config)}));
    ASSERT_TRUE(xdotool({"key", "F1"}));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return (help = window_titled(x.dpy(), "Sweetfall Hearts Help")) != 0; }, seconds(10)))
        << dialog.err();
    XWindowAttributes c, h;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy(), config, &c));
    ASSERT_TRUE(XGetWindowAttributes(x.dpy(), help, &h));
    EXPECT_LT(c.x + c.width, 800) << "the dialog is on the left-hand monitor";
    EXPECT_LE(h.x + h.width, 800) << "so is its help window, at that monitor's right edge";
    EXPECT_GT(h.x + h.width, 800 - 50);
    EXPECT_LE(h.y + h.height, 600);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return window_titled(x.dpy(), "Sweetfall Hearts Help") == 0; }, seconds(10)));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_EQ(dialog.wait(seconds(10)), 1);
}

}  // namespace
