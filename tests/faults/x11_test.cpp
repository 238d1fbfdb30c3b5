// The real saver on a private Xvfb when the display fails it: no MIT-SHM, no fonts, an unreadable
// screen image, the server gone. It runs on and ends normally, or ends with exit code 1 and a line.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::Xvfb;

namespace {

constexpr int kWidth = 640, kHeight = 480;

using sweet_test::SaverHome;

std::unique_ptr<Child> StartSaver(const SaverHome &home, const std::string &display,
                                  std::map<std::string, std::string> extra = {}) {
    auto e = home.env(display);
    for (auto &[k, v] : extra) e[k] = v;
    return std::make_unique<Child>(
        std::vector<std::string>{sweet_test::build_path("sweetsav"), "/s"}, e);
}

::Window WaitForSaver(Display *dpy, Child &c) { return sweet_test::wait_for_saver(dpy, c); }

// The dialogs in the screen's pixels: the unlock prompt and the notice are composed there.
size_t Dialogs(Display *dpy) { return sweet_test::dialogs_on_screen(dpy).size(); }

// Whether the pointer shows: the holder hides it over the saver and shows the arrow over a
// dialog, so with the pointer in the middle of the screen the centred prompt has come up.
bool PointerShows(Display *dpy) {
    XFixesCursorImage *c = XFixesGetCursorImage(dpy);
    if (!c) return false;
    bool seen = false;
    for (int i = 0; i < c->width * c->height; ++i) seen |= (c->pixels[i] >> 24) != 0;
    XFree(c);
    return seen;
}

bool Xdotool(const std::string &display, std::vector<std::string> args) {
    return sweet_test::xdotool(display, std::move(args));
}

// How many sample points show the picture the screen started with, and how many are black.
struct Shares {
    double start = -1, black = -1;
};
Shares LookAtScreen(Display *dpy) {
    Shares s;
    cairo_surface_t *shot = sweet_test::screenshot(dpy);
    if (!shot) return s;
    int same = 0, black = 0, all = 0;
    for (int y = 2; y < kHeight; y += 4)
        for (int x = 2; x < kWidth; x += 4) {
            int q = (x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0);
            uint32_t p = sweet_test::pixel_at(shot, x, y);
            same += p == sweet_test::kQuarterColours[q];
            black += p == 0;
            ++all;
        }
    cairo_surface_destroy(shot);
    s.start = static_cast<double>(same) / all;
    s.black = static_cast<double>(black) / all;
    return s;
}

std::string WithAsanOption(const std::string &option) {
    const char *now = std::getenv("ASAN_OPTIONS");
    return now && *now ? std::string(now) + ":" + option : option;
}

TEST(DisplayFaults, WithoutMitShmItDrawsTheWipeAndEndsOnAKey) {
    Xvfb x(kWidth, kHeight, {"-extension", "MIT-SHM"});
    ASSERT_TRUE(x.ok()) << x.error();
    int op, ev, err;
    ASSERT_FALSE(XQueryExtension(x.dpy(), "MIT-SHM", &op, &ev, &err))
        << "the server still offers MIT-SHM";
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    SaverHome home;
    // The wipe sends the largest rectangles there are, at the shortest interval there is.
    home.write_settings(
        "Speed=0\nDoBlackHeart=1\nShowPersonalized=1\nPersText1=NO\nPersText2=SHARED\nPersText3="
        "MEMORY\n");
    auto saver = StartSaver(home, x.name());
    ASSERT_NE(WaitForSaver(x.dpy(), *saver), 0u) << saver->err();
    std::this_thread::sleep_for(seconds(2));
    ASSERT_TRUE(saver->running()) << saver->err();
    Shares s = LookAtScreen(x.dpy());
    EXPECT_LT(s.start, 0.9) << "the wipe and the hearts reached the screen";
    ASSERT_TRUE(Xdotool(x.name(), {"key", "space"}));
    EXPECT_EQ(saver->wait(seconds(10)), 0);
    EXPECT_EQ(saver->err(), "");
}

TEST(DisplayFaults, WithNoFontInstalledTheHeartsAndThePromptStillWork) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    SaverHome home;
    // A fontconfig set-up that knows no font folder at all.
    std::ofstream(home.path() + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        << "<cachedir>" << home.path() + "/fontcache"
        << "</cachedir>\n</fontconfig>\n";
    // Protection on and no password stored: the empty entry is the right one.
    home.write_settings(
        "Speed=10\nShowPersonalized=1\nPersText1=NO\nPersText2=FONT\nPersText3=HERE\nPWProtected="
        "1\n");
    // With no font the prompt takes its size from no font either: small, but under the pointer.
    XWarpPointer(x.dpy(), None, DefaultRootWindow(x.dpy()), 0, 0, 0, 0, kWidth / 2, kHeight / 2);
    XSync(x.dpy(), False);
    auto saver = StartSaver(home, x.name(), {{"FONTCONFIG_FILE", home.path() + "/fonts.conf"}});
    ::Window w = WaitForSaver(x.dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    std::this_thread::sleep_for(seconds(1));
    ASSERT_TRUE(saver->running()) << saver->err();
    EXPECT_LT(LookAtScreen(x.dpy()).start, 1.0) << "hearts were painted";
    EXPECT_FALSE(PointerShows(x.dpy())) << "no pointer over the saver";
    ASSERT_TRUE(Xdotool(x.name(), {"key", "Shift_L"}));
    EXPECT_TRUE(sweet_test::wait_until([&] { return PointerShows(x.dpy()) || !saver->running(); },
                                       seconds(5)))
        << "the prompt appears";
    ASSERT_TRUE(saver->running()) << saver->err();
    ASSERT_TRUE(Xdotool(x.name(), {"key", "Return"}));
    EXPECT_EQ(saver->wait(seconds(10)), 0);
    EXPECT_EQ(saver->err(), "");
}

TEST(DisplayFaults, WhenTheScreenImageCannotBeReadItStartsOnBlackAndRunsOn) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    SaverHome home;
    home.write_settings("Speed=700\n");
    // Preloaded next to the address checker its order check would object, so it is told not to.
    auto saver =
        StartSaver(home, x.name(),
                   {{"LD_PRELOAD", sweet_test::build_path("tests/libsweet_fault_noimage.so")},
                    {"ASAN_OPTIONS", WithAsanOption("verify_asan_link_order=0")}});
    ASSERT_NE(WaitForSaver(x.dpy(), *saver), 0u) << saver->err();
    std::this_thread::sleep_for(milliseconds(300));  // before the first heart
    Shares first = LookAtScreen(x.dpy());
    EXPECT_EQ(first.start, 0.0) << "no part of the unreadable picture shows";
    EXPECT_EQ(first.black, 1.0) << "the start is black";
    std::this_thread::sleep_for(seconds(2));
    ASSERT_TRUE(saver->running()) << saver->err();
    EXPECT_LT(LookAtScreen(x.dpy()).black, 1.0) << "hearts are painted on the black";
    ASSERT_TRUE(Xdotool(x.name(), {"key", "space"}));
    EXPECT_EQ(saver->wait(seconds(10)), 0);
    EXPECT_EQ(saver->err(), "");
}

TEST(DisplayFaults, AScreenThatGrowsBeyondTheMemoryForItsPixelsIsCoveredInBlack) {
    Xvfb x(800, 600);
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(sweet_test::set_screen_size(x.dpy(), kWidth, kHeight));
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    SaverHome home;
    home.write_settings("Speed=5000\n");  // no heart meanwhile
    // Pixels for the screen as it starts, no more.
    auto saver =
        StartSaver(home, x.name(),
                   {{"LD_PRELOAD", sweet_test::build_path("tests/libsweet_fault_nomemory.so")},
                    {"SWEET_FAULT_MAX_PIXELS", std::to_string(kWidth * kHeight)},
                    {"ASAN_OPTIONS", WithAsanOption("verify_asan_link_order=0")}});
    ::Window w = WaitForSaver(x.dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    // Twice larger: the saver covers each new size, black beyond its pixels, and says so once.
    for (auto [sw, sh] : {std::pair{720, 540}, std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(sw) + " x " + std::to_string(sh));
        ASSERT_TRUE(sweet_test::set_screen_size(x.dpy(), sw, sh));
        EXPECT_TRUE(sweet_test::wait_until(
            [&] {
                XWindowAttributes a;
                if (!XGetWindowAttributes(x.dpy(), w, &a) || a.width != sw || a.height != sh)
                    return false;
                cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
                if (!shot) return false;
                bool black = sweet_test::pixel_at(shot, sw - 1, sh - 1) == 0 &&
                             sweet_test::pixel_at(shot, kWidth + 5, 10) == 0 &&
                             sweet_test::pixel_at(shot, 10, kHeight + 5) == 0;
                bool kept = sweet_test::pixel_at(shot, 100, 100) == sweet_test::kQuarterColours[0];
                cairo_surface_destroy(shot);
                return black && kept;
            },
            seconds(3)))
            << "the grown screen is covered, black where there are no pixels";
    }
    ASSERT_TRUE(saver->running()) << saver->err();
    ASSERT_TRUE(Xdotool(x.name(), {"key", "space"}));
    EXPECT_EQ(saver->wait(seconds(5)), 0);
    const std::string &err = saver->err();
    EXPECT_NE(err.find("memory"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

void ExpectOneLineAndExitCodeOne(Child &saver) {
    EXPECT_EQ(saver.wait(seconds(5)), 1)
        << "the saver neither hangs nor ends as if nothing happened";
    const std::string &err = saver.err();
    EXPECT_NE(err.find("lost the connection"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(DisplayFaults, LosingTheDisplayWhileThePromptIsOpenEndsWithOneLineAndExitCodeOne) {
    auto x = std::make_unique<Xvfb>(kWidth, kHeight);
    ASSERT_TRUE(x->ok()) << x->error();
    SaverHome home;
    home.write_settings("PWProtected=1\n");
    auto saver = StartSaver(home, x->name());
    ::Window w = WaitForSaver(x->dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    ASSERT_TRUE(Xdotool(x->name(), {"key", "a"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return Dialogs(x->dpy()) == 1; }, seconds(5)))
        << "the prompt appears";
    // Whether the saver first writes to the dead socket or first reads from it is up to timing;
    // a write raises SIGPIPE, which must not end it before it can say what happened.
    saver->signal(SIGPIPE);
    std::this_thread::sleep_for(milliseconds(100));
    ASSERT_TRUE(saver->running()) << "SIGPIPE killed the saver silently";
    x.reset();  // the server goes away
    ExpectOneLineAndExitCodeOne(*saver);
}

// An Xvfb that the test never connects to for long, so that it may be killed outright.
class BareXvfb {
  public:
    BareXvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            close(fds[0]);
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            std::string fd = std::to_string(fds[1]),
                        screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-noreset", "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ > 0)
            name_ = sweet_test::read_display_name(fds[0], seconds(20));
        else
            close(fds[0]);
    }
    ~BareXvfb() { kill_now(); }
    const std::string &name() const { return name_; }
    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        for (int i = 0; i < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(milliseconds(10));
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(DisplayFaults, AServerKilledOutrightEndsItWithOneLineAndExitCodeOne) {
    BareXvfb x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    SaverHome home;
    auto saver = StartSaver(home, x.name());
    {
        Display *dpy = nullptr;
        for (int i = 0; i < 100 && !dpy; ++i) {
            dpy = XOpenDisplay(x.name().c_str());
            if (!dpy) std::this_thread::sleep_for(milliseconds(50));
        }
        ASSERT_NE(dpy, nullptr);
        ::Window w = WaitForSaver(dpy, *saver);
        XCloseDisplay(dpy);  // before the server dies, so that only the saver sees it go
        ASSERT_NE(w, 0u) << saver->err();
    }
    std::this_thread::sleep_for(milliseconds(200));
    x.kill_now();
    ExpectOneLineAndExitCodeOne(*saver);
}

}  // namespace
