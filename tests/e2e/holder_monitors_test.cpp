// sweetsav-guard on real RandR outputs: Xorg with the dummy video driver, two monitors side by
// side. The drawer's first Screen names both; a monitor added while locked is covered at once,
// and a Screen of the new size, with the new memory, follows. Skipped where Xorg cannot start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "tests/e2e/holder_fixture.h"

using namespace std::chrono;
using namespace holder_test;

namespace {

// Runs the holder against a private Xorg and checks its reports and the pixels on the root.
// `SetUp` starts the server, lays out two outputs and colours the root before `run.Start`, so any
// gap in the cover would show that colour. The test then reads the size and monitors from the
// holder's "screen " lines, adds a third output with xrandr and waits for a matching line.
// `Virtual` bounds the joined desktop: three monitors need 3328 x 768, which fits in 3840 x 2160.
constexpr char kConfig[] = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "mon0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen0"
  Device "dummy"
  Monitor "mon0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
)";
constexpr uint32_t kBackground = 0x345612;  // the root's own colour, shown where nothing covers

// Xorg with the dummy driver on a free display, ended (by its process id) with the object.
class DummyXorg {
  public:
    DummyXorg() {
        std::ofstream(dir_.path() + "/xorg.conf") << kConfig;
        // A display number is skipped if either its lock file or its socket exists. Another server
        // may still take the number after this look, so a failed start is sorted out below.
        for (int n = 40; n < 100 && !dpy_; ++n) {
            struct stat st;
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (::stat(lock.c_str(), &st) == 0 || ::stat(sock.c_str(), &st) == 0) continue;
            name_ = ":" + std::to_string(n);
            server_ = std::make_unique<sweet_test::Child>(
                std::vector<std::string>{"/usr/lib/xorg/Xorg", name_, "-config",
                                         dir_.path() + "/xorg.conf", "-logfile",
                                         dir_.path() + "/xorg.log", "-noreset", "-nolisten", "tcp"},
                std::map<std::string, std::string>{});
            sweet_test::wait_until(
                [&] {
                    // A server that has exited ends the wait at once, with `dpy_` still null,
                    // instead of using up the ten seconds.
                    if (!server_->running()) return true;
                    dpy_ = XOpenDisplay(name_.c_str());
                    return dpy_ != nullptr;
                },
                seconds(10), milliseconds(100));
            if (!dpy_) {
                // The server's output is copied before `reset` drops the child that holds it.
                error_ = "Xorg with the dummy driver did not start: " + server_->err();
                server_.reset();
                // Only a lost race for the number is worth another try; any other failure would
                // come again on each display.
                if (error_.find("Server is already active") == std::string::npos) break;
            }
        }
    }
    ~DummyXorg() {
        // The connection closes before the server ends: Xlib's default handler exits the whole
        // process when a connection breaks.
        if (dpy_) XCloseDisplay(dpy_);
        if (server_ && server_->running()) {
            server_->signal(SIGTERM);
            server_->wait(seconds(5));
        }
    }
    Display *dpy() const { return dpy_; }
    const std::string &name() const { return name_; }
    const std::string &error() const { return error_; }

    bool xrandr(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xrandr");
        std::string err;
        bool ok = sweet_test::run(args, {{"DISPLAY", name_}}, seconds(10), &err) == 0;
        EXPECT_TRUE(ok) << err;
        return ok;
    }

  private:
    // Declared before `server_`, so destroyed after it: the directory with the config and log
    // outlives the server using it.
    sweet_test::TempDir dir_;
    std::string name_, error_;
    std::unique_ptr<sweet_test::Child> server_;
    Display *dpy_ = nullptr;
};

class HolderMonitors : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access("/usr/lib/xorg/Xorg", X_OK) != 0 ||
            access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0)
            GTEST_SKIP() << "Xorg or its dummy video driver is not installed";
        xorg = std::make_unique<DummyXorg>();
        if (!xorg->dpy()) GTEST_SKIP() << xorg->error();
        // xrandr sets a mode only on an output that lists it, so the mode is added first.
        ASSERT_TRUE(xorg->xrandr({"--addmode", "DUMMY1", "1024x768"}));
        ASSERT_TRUE(xorg->xrandr({"--output", "DUMMY0", "--mode", "1280x720", "--output", "DUMMY1",
                                  "--mode", "1024x768", "--right-of", "DUMMY0"}));
        Display *d = xorg->dpy();
        XSetWindowBackground(d, DefaultRootWindow(d), kBackground);
        // Setting a background repaints nothing by itself; the clear puts the colour on the
        // screen.
        XClearWindow(d, DefaultRootWindow(d));
        XSync(d, False);
    }

    // The monitors of a Screen line: what follows the pointer's place.
    static std::string Monitors(const std::string &screen) {
        std::istringstream in(screen);
        std::string word, rest;
        // Skips "screen", four numbers and the pointer's x and y. `getline` keeps the space after
        // them, so expected strings begin with one.
        for (int i = 0; i < 7 && in >> word; ++i) {}
        std::getline(in, rest);
        return rest;
    }

    // `run` is declared after the server and so is destroyed before it.
    std::unique_ptr<DummyXorg> xorg;
    HolderRun run;
};

TEST_F(HolderMonitors, TheFirstScreenNamesBothOutputsAndAMonitorAddedIsCoveredAtOnce) {
    Display *d = xorg->dpy();
    run.Start(xorg->name(), true);
    ASSERT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(d, 2304, 768); }, seconds(5)))
        << run.holder().err();
    auto screens = run.Lines("screen ");
    ASSERT_EQ(screens.size(), 1u);
    // 1280 + 1024 = 2304 wide, the taller monitor's 768 high, and 2304 * 4 = 9216 bytes a row.
    EXPECT_EQ(screens[0].substr(0, 24), "screen 2304 768 9216 96 ") << screens[0];
    EXPECT_EQ(Monitors(screens[0]), " 2 0,0,1280,720 1280,0,1024,768") << screens[0];
    // Both monitors show the frame, the second one's far corner included.
    EXPECT_EQ(Hex(RootPixel(d, 640, 360)), Hex(kDrawerColours[0]));
    EXPECT_EQ(Hex(RootPixel(d, 2300, 100)), Hex(kDrawerColours[0]));

    ASSERT_TRUE(xorg->xrandr({"--addmode", "DUMMY2", "1024x768"}));
    ASSERT_TRUE(xorg->xrandr({"--output", "DUMMY2", "--mode", "1024x768", "--right-of", "DUMMY1"}));
    // Searches all lines so far, since the first Screen's line stays among them. The row is now
    // 3328 * 4 = 13312 bytes.
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            for (const std::string &s : run.Lines("screen "))
                if (s.rfind("screen 3328 768 13312 96 ", 0) == 0 &&
                    Monitors(s) == " 3 0,0,1280,720 1280,0,1024,768 2304,0,1024,768")
                    return true;
            return false;
        },
        seconds(3)))
        << "a Screen of the new size with three monitors";
    // The new monitor shows the drawer's frame, painted in the new memory.
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return RootPixel(d, 2304 + 1000, 700) == kDrawerColours[0]; }, seconds(2)))
        << Hex(RootPixel(d, 2304 + 1000, 700));
    auto covers = Covers(d, xorg->name());
    // One window spans all three monitors, rather than one for each.
    ASSERT_EQ(covers.size(), 1u);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, covers[0], &a));
    EXPECT_EQ(a.width, 3328);
    EXPECT_EQ(a.height, 768);
    // Samples the new monitor's centre ten times, 30 ms apart, to catch a cover that goes away for
    // a moment.
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(RootPixel(d, 2304 + 512, 384), kBackground) << "the desktop showed";
        std::this_thread::sleep_for(milliseconds(30));
    }
    EXPECT_TRUE(run.holder().running());
}

}  // namespace
