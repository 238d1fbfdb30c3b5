// The password gate of `sweetsav /s` on a private Xvfb, driven with xdotool: with protection on
// and a password stored, the first key shows the prompt, a wrong password shows the notice and
// keeps the saver, and the right one typed in another letter case ends it with exit code 0.
// Every wait is bounded; every process started here is ended here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"
#include <X11/Xutil.h>

using namespace std::chrono;
using sweet_test::Child;

namespace {

constexpr int kWidth = 640, kHeight = 480;

using sweet_test::kStoredTestPassword;

class PasswordE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        struct stat st;
        ASSERT_EQ(::stat(sweet_test::build_path("sweetsav").c_str(), &st), 0)
            << "build sweetsav first";
        home.write_protected_settings();
    }

    std::map<std::string, std::string> env() const { return home.env(x.name()); }

    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }

    // The dialogs over the saver, as the screen shows them (the drawing process composes them
    // into its frame).
    std::vector<sweet_test::ShownDialog> popups(::Window) {
        return sweet_test::dialogs_on_screen(x.dpy());
    }

    sweet_test::Xvfb x{kWidth, kHeight};
    sweet_test::SaverHome home;
};

TEST_F(PasswordE2E, AWrongPasswordKeepsTheSaverAndTheRightOneInAnotherCaseEndsIt) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    ASSERT_TRUE(saver.started());
    ::Window w = sweet_test::wait_for_saver(x.dpy(), saver);
    ASSERT_NE(w, 0u) << saver.err();

    // The first key shows the prompt, centred on the screen.
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return popups(w).size() == 1 || !saver.running(); },
                                       seconds(5)))
        << "the prompt appears";
    ASSERT_TRUE(saver.running()) << saver.err();
    auto shown = popups(w);
    ASSERT_EQ(shown.size(), 1u);
    const sweet_test::ShownDialog &a = shown[0];
    EXPECT_NEAR(a.x + a.width / 2, kWidth / 2, 1);
    EXPECT_NEAR(a.y + a.height / 2, kHeight / 2, 1);

    // A wrong password: the notice, then the saver goes on.
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "pw2"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return popups(w).size() == 2 || !saver.running(); },
                                       seconds(5)))
        << "the wrong-password notice appears";
    EXPECT_TRUE(saver.running());
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(
        sweet_test::wait_until([&] { return popups(w).empty() || !saver.running(); }, seconds(5)));
    EXPECT_TRUE(saver.running()) << "a wrong password keeps the saver";
    EXPECT_TRUE(sweet_test::on_top(x.dpy(), w)) << "the saver stays on top";

    // The next key asks again; the right password, typed in upper case, ends the saver.
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return popups(w).size() == 1 || !saver.running(); },
                                       seconds(5)))
        << "a new prompt";
    ASSERT_TRUE(saver.running());
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "PW1"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(5)), 0);
    EXPECT_TRUE(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty());

    const std::string &err = saver.err();
    for (const char *secret : {"pw2", "PW2", "pw1", "PW1", kStoredTestPassword})
        EXPECT_EQ(err.find(secret), std::string::npos) << "\"" << secret << "\" reached stderr";
}

TEST_F(PasswordE2E, ACyrillicLetterAtThePromptRingsTheBellAndIsNotTaken) {
    // The bells of the display, as the server reports them to any client that asks.
    sweet_test::BellCounter bells(x.dpy());
    ASSERT_TRUE(bells.ok());

    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    ::Window w = sweet_test::wait_for_saver(x.dpy(), saver);
    ASSERT_NE(w, 0u) << saver.err();
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return popups(w).size() == 1 || !saver.running(); },
                                       seconds(5)));
    bells.reset();

    // Typed into the password field between the letters of the password.
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "pw"}));
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "Cyrillic_a", "Cyrillic_zhe"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "1"}));
    EXPECT_TRUE(sweet_test::wait_until([&] { return bells.count() >= 2; }, seconds(5)))
        << "one bell for each refused letter, got " << bells.count();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(5)), 0) << "the refused letters are not part of the password";
}

TEST_F(PasswordE2E, ThePasswordTypedStraightAtTheSaverEndsIt) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    ::Window w = sweet_test::wait_for_saver(x.dpy(), saver);
    ASSERT_NE(w, 0u) << saver.err();
    // The "p" opens the prompt and is its first character.
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "pw1"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return popups(w).size() == 1 || !saver.running(); },
                                       seconds(5)))
        << "the prompt appears";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(5)), 0) << "the password arrived whole";
}

}  // namespace
