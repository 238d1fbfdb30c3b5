// sweetsav-guard beside a compositing manager: picom started before the lock (and ended during
// it), and xcompmgr started during it. A live window behind the lock that changes colour never shows in the
// screen's image, and the drawer's frames do, the next one after each key included.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/holder_fixture.h"

using namespace std::chrono;
using namespace holder_test;

namespace {

constexpr int kWidth = 640, kHeight = 480;

class HolderCompositor : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        ASSERT_TRUE(client.ready());
    }

    bool Composited() {
        Atom cm = XInternAtom(x.dpy(), "_NET_WM_CM_S0", False);
        return XGetSelectionOwner(x.dpy(), cm) != None;
    }

    std::unique_ptr<sweet_test::Child> StartCompositor(std::vector<std::string> argv) {
        auto c = std::make_unique<sweet_test::Child>(
            argv, std::map<std::string, std::string>{{"DISPLAY", x.name()}});
        EXPECT_TRUE(sweet_test::wait_until([&] { return Composited(); }, seconds(5)))
            << argv[0] << " never took the selection: " << c->err();
        return c;
    }

    bool CoverOnTheRootsStack() {
        return !sweet_test::windows_of_class_below(x.dpy(), DefaultRootWindow(x.dpy()),
                                                   "WindowsScreenSaverClass")
                    .empty();
    }

    void StartHolder() {
        run.Start(x.name(), true);
        ASSERT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight); },
                                           seconds(5)))
            << run.holder().err();
        client.start_cycling();
    }

    // For 2 s, screenshots every 50 ms: the live client never shows, the drawer's frame always
    // does; a key typed meanwhile brings its next frame.
    void ExpectOnlyTheFrames(size_t colour) {
        auto end = steady_clock::now() + seconds(2);
        int shown = 0, shots = 0;
        bool typed = false;
        while (steady_clock::now() < end) {
            EXPECT_FALSE(ShowsTheLiveClient(x.dpy())) << "the live client showed through";
            uint32_t centre = RootPixel(x.dpy(), kWidth / 2, kHeight / 2);
            shown += centre == kDrawerColours[colour] || centre == kDrawerColours[colour + 1];
            ++shots;
            if (!typed && shots == 10) typed = sweet_test::xdotool(x.name(), {"key", "a"});
            std::this_thread::sleep_for(milliseconds(50));
        }
        EXPECT_TRUE(typed);
        EXPECT_EQ(shown, shots) << "the drawer's frame is what the screen shows";
        EXPECT_TRUE(sweet_test::wait_until(
            [&] { return ShowsDrawer(x.dpy(), kWidth, kHeight, colour + 1); }, seconds(2)));
    }

    sweet_test::Xvfb x{kWidth, kHeight};
    LiveClient client{x.name()};
    HolderRun run;
};

TEST_F(HolderCompositor, ACompositorStartedBeforeTheLockShowsOnlyTheFrames) {
    auto picom =
        StartCompositor({"/usr/bin/picom", "--backend", "xrender", "--config", "/dev/null"});
    StartHolder();
    EXPECT_TRUE(CoverOnTheRootsStack());
    ExpectOnlyTheFrames(0);
    // The compositor goes: the cover goes back into the overlay, and still only the frames show.
    picom->signal(SIGTERM);
    picom->wait(seconds(5));
    EXPECT_TRUE(sweet_test::wait_until([&] { return !CoverOnTheRootsStack(); }, seconds(2)));
    std::this_thread::sleep_for(milliseconds(100));
    ExpectOnlyTheFrames(1);
    EXPECT_TRUE(run.holder().running());
}

TEST_F(HolderCompositor, ACompositorStartedDuringTheLockShowsOnlyTheFrames) {
    StartHolder();
    EXPECT_FALSE(CoverOnTheRootsStack()) << "without a compositor, in the overlay";
    auto xcompmgr = StartCompositor({"/usr/bin/xcompmgr"});
    // The holder moves its cover onto the root's stack, where the compositor paints it.
    EXPECT_TRUE(sweet_test::wait_until([&] { return CoverOnTheRootsStack(); }, seconds(2)));
    std::this_thread::sleep_for(milliseconds(200));  // the compositor's first paint of it
    ExpectOnlyTheFrames(0);
    EXPECT_TRUE(run.holder().running());
}

}  // namespace
