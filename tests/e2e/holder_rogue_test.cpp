// sweetsav-guard against a hostile client on the same display (tests/e2e/rogue): its cover
// destroyed, reparented away, moved or reshaped is made anew at once and the frames show again, an unmap
// followed at once by a grab never gets the keyboard, synthetic input is dropped, and a window
// made inside a cover goes. Throughout, a live client behind the lock never shows and gets no
// key, while the drawer gets every key typed.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/holder_fixture.h"

using namespace std::chrono;
using namespace holder_test;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kRogueColour = 0x13F7A5;  // the rogue's own window

class HolderRogue : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        ASSERT_TRUE(client.ready());
        // The client takes keys while nothing covers the screen, so it would see any that leak.
        ASSERT_TRUE(sweet_test::xdotool(x.name(), {"mousemove", "100", "100"}));
        ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "x"}));
        ASSERT_TRUE(sweet_test::wait_until([&] { return client.keys() == 1; }, seconds(5)));
        run.Start(x.name(), true);
        ASSERT_TRUE(sweet_test::wait_until([&] { return ShowsDrawer(x.dpy(), kWidth, kHeight); },
                                           seconds(5)))
            << run.holder().err();
        client.start_cycling();
        auto covers = Covers(x.dpy(), x.name());
        ASSERT_EQ(covers.size(), 1u);
        cover = covers[0];
    }

    std::string Rogue(std::vector<std::string> args) {
        args.insert(args.begin(), sweet_test::build_path("tests/x11_rogue"));
        std::string err;
        EXPECT_EQ(sweet_test::run(args, {{"DISPLAY", x.name()}}, seconds(10), &err), 0) << err;
        return err;
    }

    static std::string Id(::Window w) {
        char b[32];
        std::snprintf(b, sizeof b, "0x%lx", w);
        return b;
    }

    // For `ms`: no screenshot shows the live client (or the rogue's window), and no key typed
    // meanwhile reaches the client; each key reaches the drawer, whose next frame shows.
    void ExpectHeld(milliseconds ms, size_t colour_after) {
        int keys = client.keys();
        auto end = steady_clock::now() + ms;
        bool typed = false;
        while (steady_clock::now() < end) {
            EXPECT_FALSE(ShowsTheLiveClient(x.dpy())) << "the live client showed through";
            EXPECT_NE(RootPixel(x.dpy(), 60, 60), kRogueColour) << "the rogue's window showed";
            if (!typed) typed = sweet_test::xdotool(x.name(), {"key", "a"});
            std::this_thread::sleep_for(milliseconds(50));
        }
        EXPECT_TRUE(typed);
        EXPECT_TRUE(sweet_test::wait_until(
            [&] { return ShowsDrawer(x.dpy(), kWidth, kHeight, colour_after); }, seconds(2)))
            << "the drawer's frame after the key is on the screen";
        EXPECT_EQ(client.keys(), keys) << "keys reached the live client";
    }

    sweet_test::Xvfb x{kWidth, kHeight};
    LiveClient client{x.name()};
    HolderRun run;
    ::Window cover = 0;
};

TEST_F(HolderRogue, ACoverDestroyedReparentedMovedOrReshapedIsMadeAnewAtOnce) {
    size_t colour = 0;
    for (const char *attack : {"destroy", "reparent", "move", "shape"}) {
        SCOPED_TRACE(attack);
        Rogue({attack, Id(cover)});
        ExpectHeld(milliseconds(600), ++colour % std::size(kDrawerColours));
        auto covers = Covers(x.dpy(), x.name());
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_NE(covers[0], cover) << "a new cover";
        cover = covers[0];
    }
    EXPECT_TRUE(run.holder().running());
}

TEST_F(HolderRogue, AnUnmapFollowedAtOnceByAGrabNeverGetsTheKeyboard) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string said = Rogue({"unmap", Id(cover), "20", "300"});
        EXPECT_NE(said.find("grabs 0\n"), std::string::npos) << said;
        ExpectHeld(milliseconds(200), static_cast<size_t>(round + 1));
        EXPECT_EQ(Covers(x.dpy(), x.name()).size(), 1u) << "the cover is mapped again";
    }
}

TEST_F(HolderRogue, SyntheticInputIsDropped) {
    size_t keys_before = run.Count("key "), buttons_before = run.Count("button ");
    Rogue({"send", Id(cover)});
    Rogue({"send", Id(DefaultRootWindow(x.dpy()))});
    Rogue({"owner", Id(cover)});  // to the client that made the cover: the holder itself
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(run.Count("key "), keys_before);
    EXPECT_EQ(run.Count("button "), buttons_before);
    EXPECT_EQ(run.Count("motion 110 110"), 0u);
    EXPECT_TRUE(ShowsDrawer(x.dpy(), kWidth, kHeight, 0)) << "no key changed the frame";
}

TEST_F(HolderRogue, AWindowMadeInsideTheCoverGoes) {
    sweet_test::Child rogue({sweet_test::build_path("tests/x11_rogue"), "child", Id(cover), "800"},
                            {{"DISPLAY", x.name()}});
    ASSERT_TRUE(rogue.started());
    ExpectHeld(milliseconds(800), 1);
    rogue.wait(seconds(5));
}

}  // namespace
