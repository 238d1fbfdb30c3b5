// `sweetsav /s` on a private Xvfb against other clients that try to get past it: input sent with
// SendEvent, windows raised over it or made inside it, an unmap that drops its grabs, a second
// X screen; and the pointer, hidden over the saver but shown over the prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::Xvfb;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// The rogue client's window: at (40, 40), 120 x 90, in a green that no heart has.
constexpr int kRogueX = 40, kRogueY = 40, kRogueW = 120, kRogueH = 90;
constexpr uint32_t kRogueColour = 0x13F7A5;
constexpr int kShots = 25;  // screenshots taken 30 ms apart while a rogue client runs

using sweet_test::SaverHome;

std::unique_ptr<Child> start_saver(const SaverHome &home, const std::string &display) {
    return std::make_unique<Child>(
        std::vector<std::string>{sweet_test::build_path("sweetsav"), "/s"}, home.env(display));
}

std::unique_ptr<Child> start_rogue(const std::string &display, std::vector<std::string> args) {
    args.insert(args.begin(), sweet_test::build_path("tests/x11_rogue"));
    return std::make_unique<Child>(args, std::map<std::string, std::string>{{"DISPLAY", display}});
}

std::string hex(::Window w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", w);
    return buf;
}

// Whether the screen shows the rogue's window where it lies: a tenth of it is enough.
bool rogue_visible(Display *dpy) {
    XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), kRogueX, kRogueY, kRogueW, kRogueH,
                            AllPlanes, ZPixmap);
    if (!img) return false;
    int seen = 0, all = 0;
    for (int y = 1; y < kRogueH; y += 3)
        for (int x = 1; x < kRogueW; x += 3, ++all)
            seen += (XGetPixel(img, x, y) & 0xFFFFFF) == kRogueColour;
    XDestroyImage(img);
    return seen * 10 >= all;
}

// In how many of kShots screenshots, 30 ms apart, the rogue's window shows.
int shots_showing_rogue(Display *dpy) {
    int seen = 0;
    for (int i = 0; i < kShots; ++i) {
        seen += rogue_visible(dpy);
        std::this_thread::sleep_for(milliseconds(30));
    }
    return seen;
}

bool keyboard_taken(Display *dpy) {
    int r = XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync,
                          CurrentTime);
    if (r == GrabSuccess) XUngrabKeyboard(dpy, CurrentTime);
    XSync(dpy, False);
    return r == AlreadyGrabbed;
}

class Lock : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        struct stat st;
        ASSERT_EQ(::stat(sweet_test::build_path("tests/x11_rogue").c_str(), &st), 0)
            << "build x11_rogue first";
    }
    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }
    // The dialogs over the saver, as the screen shows them (the drawing process composes them
    // into its frame).
    std::vector<sweet_test::ShownDialog> popups(::Window) {
        return sweet_test::dialogs_on_screen(x.dpy());
    }
    // The prompt opened by a real key; nullopt when it did not come.
    std::optional<sweet_test::ShownDialog> open_prompt(Child &saver, ::Window w) {
        if (!xdotool({"key", "Shift_L"})) return std::nullopt;
        sweet_test::wait_until([&] { return popups(w).size() == 1 || !saver.running(); },
                               seconds(5));
        auto p = popups(w);
        if (p.size() != 1) return std::nullopt;
        return p[0];
    }
    void protect() { home.write_protected_settings(); }

    Xvfb x{kWidth, kHeight};
    SaverHome home;
};

TEST_F(Lock, InputSentByAnotherClientIsIgnoredAndRealTypingStillUnlocks) {
    protect();
    auto saver = start_saver(home, x.name());
    ::Window w = sweet_test::wait_for_saver(x.dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    // A key, a click and a move sent to the saver's window open no prompt.
    ASSERT_EQ(start_rogue(x.name(), {"send", hex(w)})->wait(seconds(5)), 0);
    EXPECT_FALSE(sweet_test::wait_until([&] { return !popups(w).empty(); }, milliseconds(400)))
        << "sent input opened the prompt";
    ASSERT_TRUE(open_prompt(*saver, w)) << saver->err();
    // The right password sent to the window that shows the prompt (xdotool sends to a window
    // that does not have the focus) does not end the saver.
    ASSERT_TRUE(xdotool({"type", "--window", hex(w), "--delay", "10", "pw1"}));
    ASSERT_TRUE(xdotool({"key", "--window", hex(w), "Return"}));
    EXPECT_FALSE(saver->wait(milliseconds(700))) << "sent keys ended the saver";
    EXPECT_EQ(popups(w).size(), 1u) << "the prompt is still open, without a notice";
    // Typed for real, it does.
    ASSERT_TRUE(xdotool({"type", "--delay", "10", "pw1"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver->wait(seconds(5)), 0);
}

TEST_F(Lock, AWindowMadeInsideTheSaverIsDestroyedAndNeverShows) {
    auto saver = start_saver(home, x.name());
    ::Window w = sweet_test::wait_for_saver(x.dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    auto rogue = start_rogue(x.name(), {"child", hex(w), "3000"});
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return rogue->err().find("mapped") != std::string::npos || !rogue->running(); },
        seconds(5)));
    EXPECT_TRUE(sweet_test::wait_until([&] { return popups(w).empty(); }, seconds(2)))
        << "the foreign child is still there";
    int seen = shots_showing_rogue(x.dpy());
    std::printf("foreign child visible in %d of %d screenshots\n", seen, kShots);
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(saver->running()) << saver->err();
}

TEST_F(Lock, UnmappingTheSaverLeavesTheKeyboardToAnotherClientOnlyBriefly) {
    auto saver = start_saver(home, x.name());
    ::Window w = sweet_test::wait_for_saver(x.dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    for (std::string what : {hex(w), std::string("overlay")}) {
        SCOPED_TRACE("unmapping " + what);
        // The thief holds each grab it gets for 20 ms and tries again 2 ms after letting go.
        auto rogue = start_rogue(x.name(), {"unmap", what, "20", "1000"});
        ASSERT_EQ(rogue->wait(seconds(10)), 0) << rogue->err();
        double open = -1;
        int grabs = -1;
        std::sscanf(rogue->err().c_str(), "open %lf\ngrabs %d", &open, &grabs);
        std::printf("unmapping %s: another client held the keyboard %d times, for %.1f ms\n",
                    what.c_str(), grabs, open);
        EXPECT_LT(open, 250.0) << rogue->err();
        EXPECT_TRUE(saver->running()) << saver->err();
        EXPECT_TRUE(keyboard_taken(x.dpy())) << "the saver holds the keyboard again";
        auto tops = sweet_test::mapped_top_levels(x.dpy());
        ASSERT_FALSE(tops.empty());
        EXPECT_EQ(tops.back(), w) << "the saver is back on the screen, on top";
    }
}

// Alone on the server, and under a compositor that gives the overlay an empty input shape, so
// that the pointer falls through it to the windows below.
TEST_F(Lock, ThePointerIsHiddenOverTheSaverAndShownOverThePromptAndTheNotice) {
    protect();
    // The cursor's opaque pixels, as the screen shows it now.
    auto cursor_pixels = [&] {
        XFixesCursorImage *c = XFixesGetCursorImage(x.dpy());
        if (!c) return -1;
        int n = 0;
        for (int i = 0; i < c->width * c->height; ++i) n += (c->pixels[i] >> 24) != 0;
        XFree(c);
        return n;
    };
    auto expect_pointer = [&](int px, int py, bool shown, const char *where) {
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(px), std::to_string(py)}));
        EXPECT_TRUE(
            sweet_test::wait_until([&] { return (cursor_pixels() > 0) == shown; }, seconds(2)))
            << where << ": the pointer should be " << (shown ? "shown" : "hidden");
    };
    for (bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "under a compositor" : "alone");
        ::Window cow = 0;
        if (compositor) {
            cow = XCompositeGetOverlayWindow(x.dpy(), DefaultRootWindow(x.dpy()));
            XserverRegion nothing = XFixesCreateRegion(x.dpy(), nullptr, 0);
            XFixesSetWindowShapeRegion(x.dpy(), cow, ShapeInput, 0, 0, nothing);
            XFixesDestroyRegion(x.dpy(), nothing);
            XSync(x.dpy(), False);
        }
        auto saver = start_saver(home, x.name());
        ::Window w = 0;
        if (compositor) {
            // The pointer no longer finds the overlay, so the saver is looked for inside it
            // (inside the guard's window there).
            sweet_test::wait_until(
                [&] {
                    auto in =
                        sweet_test::windows_of_class_below(x.dpy(), cow, "WindowsScreenSaverClass");
                    w = in.empty() ? 0 : in.back();
                    return w != 0 || !saver->running();
                },
                seconds(10));
        } else {
            w = sweet_test::wait_for_saver(x.dpy(), *saver);
        }
        ASSERT_NE(w, 0u) << saver->err();
        expect_pointer(kWidth / 2, 5, false, "over the saver, before the prompt");
        auto prompt = open_prompt(*saver, w);
        ASSERT_TRUE(prompt) << saver->err();
        const sweet_test::ShownDialog &pa = *prompt;
        expect_pointer(pa.x + 10, pa.y + pa.height - 10, true, "over the prompt");
        expect_pointer(5, 5, false, "over the saver");
        expect_pointer(pa.x + pa.width / 2, pa.y + 5, true, "over the prompt's caption");
        // A wrong password: the notice.
        ASSERT_TRUE(xdotool({"type", "--delay", "10", "no"}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(sweet_test::wait_until([&] { return popups(w).size() == 2; }, seconds(5)));
        const sweet_test::ShownDialog na = popups(w)[1];
        expect_pointer(na.x + na.width / 2, na.y + na.height / 2, true, "over the notice");
        expect_pointer(kWidth - 5, kHeight - 5, false, "over the saver, with the notice open");
        ASSERT_TRUE(xdotool({"key", "Return"}));
        // A protected run ended by a signal dies by it, so that no caller takes it for the right
        // password.
        saver->signal(SIGTERM);
        EXPECT_EQ(saver->wait(seconds(5)), -SIGTERM);
    }
}

// A window raised every 20 ms by another client: beside the saver on the composite overlay, inside
// the overlay, over the overlay that the client pushed down, and on a server without Composite,
// where the saver rises again at every restack it hears of. All but the first may show it for a
// moment before the saver is back on top.
TEST(LockRaise, AWindowRaisedOverAndOverDoesNotShowOverTheSaver) {
    struct {
        const char *what;
        std::vector<std::string> xvfb_args;
        const char *rogue;
        int most;  // screenshots of kShots that may show it
    } cases[] = {{"beside the overlay", {}, "raise", 0},
                 {"inside the overlay", {}, "overlay", kShots / 3},
                 {"over the overlay pushed down", {}, "sink", kShots / 3},
                 {"without Composite", {"-extension", "Composite"}, "raise", kShots / 3}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Xvfb x(kWidth, kHeight, c.xvfb_args);
        ASSERT_TRUE(x.ok()) << x.error();
        SaverHome home;
        auto saver = start_saver(home, x.name());
        ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), *saver), 0u) << saver->err();
        auto rogue = start_rogue(x.name(), {c.rogue, "3000"});
        ASSERT_TRUE(sweet_test::wait_until(
            [&] { return rogue->err().find("mapped") != std::string::npos || !rogue->running(); },
            seconds(5)));
        int seen = shots_showing_rogue(x.dpy());
        std::printf("%s: the raised window was visible in %d of %d screenshots\n", c.what, seen,
                    kShots);
        EXPECT_LE(seen, c.most);
        EXPECT_TRUE(saver->running()) << saver->err();
    }
}

TEST(LockScreens, EveryScreenIsCoveredAndTheHeartsStayOnTheFirst) {
    Xvfb x(kWidth, kHeight, {"-screen", "1", "320x240x24"});
    ASSERT_TRUE(x.ok()) << x.error();
    Display *dpy = x.dpy();
    ASSERT_EQ(ScreenCount(dpy), 2);
    ::Window root1 = RootWindow(dpy, 1);
    XSetWindowBackground(dpy, root1, 0x2E86B0);
    XClearWindow(dpy, root1);
    sweet_test::paint_quarters(dpy, DefaultRootWindow(dpy), kWidth, kHeight);
    XSync(dpy, False);
    SaverHome home;
    home.write_settings("Speed=0\n");
    auto saver = start_saver(home, x.name());
    ASSERT_NE(sweet_test::wait_for_saver(dpy, *saver), 0u) << saver->err();
    // How much of a screen is black, sampled every 8 pixels.
    auto black_share = [&](::Window root, int w, int h) {
        cairo_surface_t *s = sweet_test::screenshot(dpy, root);
        if (!s) return -1.0;
        int black = 0, all = 0;
        for (int y = 4; y < h; y += 8)
            for (int x0 = 4; x0 < w; x0 += 8, ++all) black += sweet_test::pixel_at(s, x0, y) == 0;
        cairo_surface_destroy(s);
        return static_cast<double>(black) / all;
    };
    EXPECT_TRUE(
        sweet_test::wait_until([&] { return black_share(root1, 320, 240) == 1.0; }, seconds(3)))
        << "the second screen is covered in black";
    std::this_thread::sleep_for(milliseconds(500));  // some ticks of hearts
    EXPECT_EQ(black_share(root1, 320, 240), 1.0) << "no heart on the second screen";
    cairo_surface_t *s = sweet_test::screenshot(dpy);
    ASSERT_NE(s, nullptr);
    int changed = 0;
    for (int y = 2; y < kHeight; y += 4)
        for (int x0 = 2; x0 < kWidth; x0 += 4) {
            int q = (x0 >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0);
            changed += sweet_test::pixel_at(s, x0, y) != sweet_test::kQuarterColours[q];
        }
    cairo_surface_destroy(s);
    EXPECT_GT(changed, 0) << "hearts on the first screen";
    EXPECT_TRUE(keyboard_taken(dpy)) << "the keyboard is the saver's";
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "space"}));
    EXPECT_EQ(saver->wait(seconds(5)), 0);
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            double b = black_share(root1, 320, 240);
            return b >= 0 && b < 1.0;
        },
        seconds(3)))
        << "the second screen is given back";
}

}  // namespace
