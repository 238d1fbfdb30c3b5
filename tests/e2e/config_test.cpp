// The configuration dialog on a real X server: it opens with its title, takes typed keys, stores
// what was typed on Enter, and the saver then runs with what was stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "tests/support/xvfb.h"
#include <X11/Xutil.h>

using namespace std::chrono_literals;
using sweet_test::Child;

namespace {

constexpr int kWidth = 640, kHeight = 480;

class ConfigE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        sweetsav = sweet_test::build_path("sweetsav");
        struct stat st;
        ASSERT_EQ(::stat(sweetsav.c_str(), &st), 0) << "build sweetsav first: " << sweetsav;
        env = {{"DISPLAY", x.name()},
               {"XDG_CONFIG_HOME", home.path()},
               {"XDG_RUNTIME_DIR", home.path()},
               {"XAUTHORITY", ""}};
    }

    // Runs xdotool on the test's display; true when it succeeded.
    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }

    ::Window window_titled(const std::string &title) {
        return sweet_test::window_titled(x.dpy(), title);
    }

    std::string config_file() {
        std::ifstream in(home.path() + "/sweetsav/control.ini", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    sweet_test::Xvfb x{kWidth, kHeight};
    sweet_test::TempDir home;
    std::string sweetsav;
    std::map<std::string, std::string> env;
};

// The lines of the section, without their line ends.
std::vector<std::string> section_lines(const std::string &file, const std::string &section) {
    std::vector<std::string> out;
    std::istringstream in(file);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[')
            inside = line == "[" + section + "]";
        else if (inside && !line.empty())
            out.push_back(line);
    }
    return out;
}

TEST_F(ConfigE2E, TypedSettingsAreStoredOnEnterAndTheSaverRunsWithThem) {
    // Configure: a slower interval and the black-heart wipe.
    {
        Child dialog({sweetsav, "/c"}, env);
        ASSERT_TRUE(dialog.started());
        ::Window w = 0;
        ASSERT_TRUE(sweet_test::wait_until(
            [&] { return (w = window_titled("Sweetfall Saver (version 2.2)")) != 0; }, 10s))
            << "no window titled \"Sweetfall Saver (version 2.2)\"; stderr: " << dialog.err();
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(w)}));
        // The interval field has the focus; empty it, then type the new interval.
        ASSERT_TRUE(
            xdotool({"key", "--delay", "30", "End", "BackSpace", "BackSpace", "BackSpace"}));
        ASSERT_TRUE(xdotool({"type", "--delay", "30", "120"}));
        // Backwards from the interval the Tab order wraps to its last control, the wipe box.
        ASSERT_TRUE(xdotool({"key", "--delay", "30", "shift+Tab", "space", "Return"}));
        auto code = dialog.wait(10s);
        ASSERT_TRUE(code.has_value()) << "the dialog did not close on Enter";
        EXPECT_EQ(*code, 1) << dialog.err();
    }
    std::vector<std::string> expected = {"Speed=120",    "ShowPersonalized=0", "DoBlackHeart=1",
                                         "PersText1=",   "PersText2=",         "PersText3=",
                                         "PWProtected=0"};
    EXPECT_EQ(section_lines(config_file(), "ScreenSaver.Sweetsav"), expected);

    // Run: with the wipe on, the run begins with 51 ticks of black outlines over the screen's
    // image (6 seconds at 120 ms) before any coloured heart appears.
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    Child saver({sweetsav, "/s"}, env);
    ASSERT_TRUE(saver.started());
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return !sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty(); },
        10s))
        << "no saver window; stderr: " << saver.err();
    long black = 0, image = 0, other = 0;
    bool seen = sweet_test::wait_until(
        [&] {
            cairo_surface_t *s = sweet_test::screenshot(x.dpy());
            if (!s) return false;
            black = image = other = 0;
            for (int py = 0; py < kHeight; ++py)
                for (int px = 0; px < kWidth; ++px) {
                    uint32_t c = sweet_test::pixel_at(s, px, py);
                    if (c == 0)
                        ++black;
                    else if (c == sweet_test::kQuarterColours[0] ||
                             c == sweet_test::kQuarterColours[1] ||
                             c == sweet_test::kQuarterColours[2] ||
                             c == sweet_test::kQuarterColours[3])
                        ++image;
                    else
                        ++other;
                }
            cairo_surface_destroy(s);
            // Outlines drawn, and the screen's image still mostly there.
            return black > 0 && image > kWidth * kHeight / 2;
        },
        5s, 50ms);
    EXPECT_TRUE(seen) << "no black outline over the screen's image: black " << black << ", image "
                      << image;
    EXPECT_EQ(other, 0) << "a coloured heart was painted during the first wipe";

    ASSERT_TRUE(xdotool({"key", "a"}));
    auto code = saver.wait(10s);
    ASSERT_TRUE(code.has_value()) << "the saver did not end on a key";
    EXPECT_EQ(*code, 0) << saver.err();
}

}  // namespace
