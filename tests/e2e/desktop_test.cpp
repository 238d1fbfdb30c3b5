// `sweetsav` as a desktop user meets it on a real X server (a private Xvfb per test): the keys
// come back to the dialog after Help closes, the dialogs tell a window manager what they are,
// and the help window opens on its dialog's monitor. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;
using sweet_test::Child;

namespace {

constexpr char kConfigTitle[] = "Sweetfall Saver (version 2.2)";
constexpr char kHelpTitle[] = "Sweetfall Hearts Help";

class DesktopE2E : public ::testing::Test {
  protected:
    explicit DesktopE2E(int width = 1024, int height = 768) : x(width, height) {}
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        sweetsav = sweet_test::build_path("sweetsav");
        struct stat st;
        ASSERT_EQ(::stat(sweetsav.c_str(), &st), 0) << "build sweetsav first: " << sweetsav;
        env = home.env(x.name());
        env["XAUTHORITY"] = "";
    }

    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }

    ::Window window_titled(const std::string &title) {
        return sweet_test::window_titled(x.dpy(), title);
    }

    ::Window wait_for_window(const std::string &title, Child &program) {
        ::Window w = 0;
        sweet_test::wait_until(
            [&] { return (w = window_titled(title)) != 0 || !program.running(); }, 10s);
        return w;
    }

    // What xprop says of a window's properties, one line each.
    std::string xprop(::Window w, const std::string &properties) {
        std::string cmd =
            "DISPLAY=" + x.name() + " xprop -id " + std::to_string(w) + " " + properties + " 2>&1";
        std::string out;
        if (FILE *p = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        return out;
    }

    std::string config_file() {
        std::ifstream in(home.ini(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Opens the configuration dialog, asks for help with F1 and closes the help with Escape.
    ::Window help_opened_and_closed(Child &dialog) {
        ::Window w = wait_for_window(kConfigTitle, dialog);
        if (!w) {
            ADD_FAILURE() << "no configuration dialog; stderr: " << dialog.err();
            return 0;
        }
        EXPECT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(w)}));
        EXPECT_TRUE(xdotool({"key", "F1"}));
        ::Window help = wait_for_window(kHelpTitle, dialog);
        if (!help) {
            ADD_FAILURE() << "F1 opened no help window; stderr: " << dialog.err();
            return 0;
        }
        EXPECT_TRUE(xdotool({"key", "Escape"}));
        EXPECT_TRUE(sweet_test::wait_until([&] { return window_titled(kHelpTitle) == 0; }, 10s))
            << "Escape closes the help window";
        return w;
    }

    sweet_test::Xvfb x;
    sweet_test::SaverHome home;
    std::string sweetsav;
    std::map<std::string, std::string> env;
};

TEST_F(DesktopE2E, AfterHelpClosesTabSpaceAndEnterReachTheDialogAgain) {
    Child dialog({sweetsav, "/c"}, env);
    ASSERT_TRUE(dialog.started());
    ASSERT_NE(help_opened_and_closed(dialog), 0u);
    // The interval field has the focus back; backwards from it the Tab order wraps to the wipe
    // box, which Space checks, and Enter presses OK.
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "shift+Tab", "space", "Return"}));
    auto code = dialog.wait(10s);
    ASSERT_TRUE(code.has_value()) << "the dialog took no keys after the help closed";
    EXPECT_EQ(*code, 1) << dialog.err();
    EXPECT_NE(config_file().find("DoBlackHeart=1"), std::string::npos) << config_file();
}

TEST_F(DesktopE2E, AfterHelpClosesEscapeCancelsTheDialog) {
    Child dialog({sweetsav, "/c"}, env);
    ASSERT_TRUE(dialog.started());
    ASSERT_NE(help_opened_and_closed(dialog), 0u);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    auto code = dialog.wait(10s);
    ASSERT_TRUE(code.has_value()) << "Escape did not reach the dialog after the help closed";
    EXPECT_EQ(*code, 1) << dialog.err();
    EXPECT_EQ(config_file(), "") << "Cancel stores nothing";
}

TEST_F(DesktopE2E, ATurnOfTheWheelEndsTheSaverOrOpensThePrompt) {
    {
        Child saver({sweetsav, "/s"}, env);
        ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), saver), 0u) << saver.err();
        // The window may show a moment before the saver takes the pointer: a turn that comes
        // first goes to the desktop, so the wheel is turned again until the saver hears it.
        std::optional<int> code;
        for (int turn = 0; turn < 10 && !code; ++turn) {
            ASSERT_TRUE(xdotool({"click", "5"}));
            code = saver.wait(1s);
        }
        ASSERT_TRUE(code.has_value()) << "a turn of the wheel did not end the saver";
        EXPECT_EQ(*code, 0) << saver.err();
    }
    // Protection on and no password stored: the prompt opens, and an empty entry unlocks.
    home.write_settings("PWProtected=1\n");
    Child saver({sweetsav, "/s"}, env);
    ::Window w = sweet_test::wait_for_saver(x.dpy(), saver);
    ASSERT_NE(w, 0u) << saver.err();
    bool prompt = false;
    for (int turn = 0; turn < 10 && !prompt; ++turn) {
        ASSERT_TRUE(xdotool({"click", "4"}));
        prompt = sweet_test::wait_until(
            [&] { return sweet_test::dialogs_on_screen(x.dpy()).size() == 1; }, 1s);
    }
    ASSERT_TRUE(prompt) << "a turn of the wheel opens the prompt";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(10s), 0) << saver.err();
}

TEST_F(DesktopE2E, DialogsTellTheWindowManagerWhatTheyAre) {
    Child dialog({sweetsav, "/c"}, env);
    ASSERT_TRUE(dialog.started());
    ::Window config = wait_for_window(kConfigTitle, dialog);
    ASSERT_NE(config, 0u) << dialog.err();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(config)}));
    // Protection on enables "Set Password...", which opens the change-password dialog.
    ASSERT_TRUE(xdotool({"key", "--delay", "50", "alt+p", "alt+s"}));
    ::Window change = wait_for_window("Change Password", dialog);
    ASSERT_NE(change, 0u) << dialog.err();

    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string props =
        "WM_CLASS _NET_WM_WINDOW_TYPE WM_NORMAL_HINTS WM_TRANSIENT_FOR WM_CLIENT_MACHINE "
        "_NET_WM_PID";
    for (::Window w : {config, change}) {
        SCOPED_TRACE(w == config ? "the configuration dialog" : "the change-password dialog");
        std::string out = xprop(w, props);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(x.dpy(), w, &a));
        std::string size = std::to_string(a.width) + " by " + std::to_string(a.height);
        for (const std::string &line :
             {std::string("WM_CLASS(STRING) = \"sweetsav\", \"Sweetsav\""),
              std::string("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG"),
              "program specified minimum size: " + size, "program specified maximum size: " + size,
              "WM_CLIENT_MACHINE(STRING) = \"" + std::string(host) + "\"",
              "_NET_WM_PID(CARDINAL) = " + std::to_string(dialog.pid())})
            EXPECT_NE(out.find(line), std::string::npos) << "no \"" << line << "\" in\n" << out;
    }
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", config);
    EXPECT_NE(xprop(change, "WM_TRANSIENT_FOR").find(std::string("window id # ") + id),
              std::string::npos)
        << "the change-password dialog is transient for its owner " << id << ":\n"
        << xprop(change, "WM_TRANSIENT_FOR");
    EXPECT_NE(xprop(config, "WM_TRANSIENT_FOR").find("not found"), std::string::npos)
        << "the configuration dialog of /c has no owner in this process";

    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(sweet_test::wait_until([&] { return window_titled("Change Password") == 0; }, 10s));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_EQ(dialog.wait(10s), 1) << dialog.err();
}

// A keyboard with dead keys (US international: the apostrophe key is dead_acute), and a UTF-8
// locale, in which the input method starts.
class DeadKeysE2E : public DesktopE2E {
  protected:
    void SetUp() override {
        DesktopE2E::SetUp();
        if (HasFatalFailure()) return;
        std::string err;
        auto code = sweet_test::run(
            {"/usr/bin/setxkbmap", "-display", x.name(), "-layout", "us", "-variant", "intl"}, {},
            10s, &err);
        if (code != 0) GTEST_SKIP() << "no keyboard map with dead keys: " << err;
        env["LANG"] = "C.UTF-8";
        env["LC_ALL"] = "";
        env["XMODIFIERS"] = "";
    }

    std::string stored(const std::string &key) {
        std::string file = config_file(), want = key + "=";
        size_t at = file.find("\n" + want);
        if (at == std::string::npos) return "(missing)";
        at += 1 + want.size();
        return file.substr(at, file.find_first_of("\r\n", at) - at);
    }
};

TEST_F(DeadKeysE2E, ADeadKeyAndALetterTypeTheLetterWithItsAccentInADialogField) {
    Child dialog({sweetsav, "/c"}, env);
    ASSERT_TRUE(dialog.started());
    ::Window w = wait_for_window(kConfigTitle, dialog);
    ASSERT_NE(w, 0u) << dialog.err();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(w)}));
    // Backwards from the interval: the wipe box, then the third line's field.
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "shift+Tab", "shift+Tab"}));
    // The bells of the display, as the server reports them to any client that asks.
    sweet_test::BellCounter bells(x.dpy());
    ASSERT_TRUE(bells.ok());
    // e with an acute, then c with an acute (a letter code page 1252 does not have: refused),
    // then a plain x; the dead key before a blank types what the Compose table gives it, "'".
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "dead_acute", "e", "dead_acute", "c", "x",
                         "dead_acute", "space"}));
    EXPECT_TRUE(sweet_test::wait_until([&] { return bells.count() >= 1; }, 10s))
        << "the refused letter rings the bell";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    auto code = dialog.wait(10s);
    ASSERT_TRUE(code.has_value()) << "the dialog did not close on Enter";
    EXPECT_EQ(*code, 1) << dialog.err();
    // e acute, stored as UTF-8 as every line with a character beyond ASCII is.
    EXPECT_EQ(stored("PersText3"), "\xC3\xA9x'") << config_file();
}

TEST_F(DeadKeysE2E, DeadKeysStillComposeAfterHelpHasBeenOpenAndClosed) {
    Child dialog({sweetsav, "/c"}, env);
    ASSERT_TRUE(dialog.started());
    ::Window w = help_opened_and_closed(dialog);
    ASSERT_NE(w, 0u);
    // The interval field has the focus back; backwards from it: the wipe box, the third line.
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "shift+Tab", "shift+Tab"}));
    // u with a diaeresis (the intl map's dead_diaeresis is Shift+'), e with an acute, a plain x.
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "dead_diaeresis", "u", "dead_acute", "e", "x"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    auto code = dialog.wait(10s);
    ASSERT_TRUE(code.has_value()) << "the dialog did not close on Enter";
    EXPECT_EQ(*code, 1) << dialog.err();
    // u with a diaeresis and e with an acute, stored as UTF-8 as every line with a character
    // beyond ASCII is.
    EXPECT_EQ(stored("PersText3"), "\xC3\xBC\xC3\xA9x") << config_file();
}

TEST_F(DeadKeysE2E, APasswordWithAnAccentIsSetInTheDialogAndTypedInThePrompt) {
    {
        Child dialog({sweetsav, "/c"}, env);
        ::Window w = wait_for_window(kConfigTitle, dialog);
        ASSERT_NE(w, 0u) << dialog.err();
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(w)}));
        ASSERT_TRUE(xdotool({"key", "--delay", "50", "alt+p", "alt+s"}));
        ASSERT_NE(wait_for_window("Change Password", dialog), 0u) << dialog.err();
        // No password yet: New has the focus; type it, then Retype, then OK.
        ASSERT_TRUE(xdotool({"key", "--delay", "30", "dead_acute", "e", "t", "Tab", "dead_acute",
                             "e", "t", "Return"}));
        ASSERT_TRUE(
            sweet_test::wait_until([&] { return window_titled("Change Password") == 0; }, 10s));
        ASSERT_TRUE(xdotool({"key", "Return"}));  // OK in the configuration dialog
        ASSERT_EQ(dialog.wait(10s), 1) << dialog.err();
    }
    ASSERT_NE(stored("Password"), "") << config_file();
    ASSERT_EQ(stored("PWProtected"), "1") << config_file();

    Child saver({sweetsav, "/s"}, env);
    ::Window w = sweet_test::wait_for_saver(x.dpy(), saver);
    ASSERT_NE(w, 0u) << saver.err();
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return sweet_test::dialogs_on_screen(x.dpy()).size() == 1; }, 10s))
        << "the prompt opens";
    // A wrong password first: "et" without the accent is refused and the saver stays.
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "e", "t", "Return"}));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return sweet_test::dialogs_on_screen(x.dpy()).size() == 2 || !saver.running(); },
        10s))
        << "the wrong-password notice appears";
    ASSERT_TRUE(saver.running()) << "\"ET\" is not the password";
    ASSERT_TRUE(xdotool({"key", "Return"}));  // away with the notice
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return sweet_test::dialogs_on_screen(x.dpy()).empty(); }, 10s));
    // Keys typed in the instant between the prompt's window showing and its field taking the
    // focus are not the field's, so on a loaded machine the accent may miss the field: a notice
    // then says so, and the one more try that is still free before any wait is taken.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(xdotool({"key", "Shift_L"}));
        ASSERT_TRUE(sweet_test::wait_until(
            [&] { return sweet_test::dialogs_on_screen(x.dpy()).size() == 1; }, 10s));
        ASSERT_TRUE(xdotool({"key", "--delay", "30", "dead_acute", "e", "t", "Return"}));
        ASSERT_TRUE(sweet_test::wait_until(
            [&] { return !saver.running() || sweet_test::dialogs_on_screen(x.dpy()).size() == 2; },
            10s));
        if (!saver.running()) break;
        ASSERT_TRUE(xdotool({"key", "Return"}));  // away with the notice
        ASSERT_TRUE(sweet_test::wait_until(
            [&] { return sweet_test::dialogs_on_screen(x.dpy()).empty(); }, 10s));
    }
    EXPECT_EQ(saver.wait(10s), 0) << "the accented password unlocks; " << saver.err();
}

TEST_F(DeadKeysE2E, ADeadKeyAloneEndsTheSaverAsAnyKeyDoes) {
    Child saver({sweetsav, "/s"}, env);
    ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), saver), 0u) << saver.err();
    ASSERT_TRUE(xdotool({"key", "dead_acute"}));
    EXPECT_EQ(saver.wait(10s), 0) << saver.err();
}

}  // namespace
