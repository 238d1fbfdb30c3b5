// The configuration dialog on a real X server, for an ordinary user whose settings folder is
// read-only: OK shows the box that says the settings were not saved, and the dialog stays open.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
using sweet_test::window_titled;

namespace {

// Reads in binary, so the comparison is byte for byte. A file that can't be opened gives an empty
// string, which differs from the settings the test wrote.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WriteFailureE2E, AReadOnlyFolderKeepsTheDialogOpenWithABoxThatSaysSo) {
    // As root, permissions do not apply: the program runs as nobody instead.
    std::vector<std::string> prefix;
    // For an ordinary user these stay the test's own ids, and the chown calls below change
    // nothing.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("nobody");
        if (!pw || ::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root without a user nobody and setpriv to run as";
        // getpwnam returns storage that a later call may overwrite, so the ids are copied out at
        // once.
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        // setpriv changes the ids and then replaces itself with the program that follows in the
        // argument list, so the exit code read at the end is the dialog's own.
        prefix = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                  "--regid=" + std::to_string(gid), "--clear-groups"};
    }
    sweet_test::Xvfb x(640, 480);
    ASSERT_TRUE(x.ok()) << x.error();
    sweet_test::TempDir home;
    // Lets the other user pass through the temporary folder to the settings below it.
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    const std::string folder = home.path() + "/sweetsav", file = folder + "/control.ini";
    const std::string before = "[ScreenSaver.Sweetsav]\nSpeed=80\n";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(file) << before;
    ASSERT_EQ(::chown(file.c_str(), uid, gid), 0);
    ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
    // Comes last, after the file has been written and both owners set. Mode 0500 allows listing
    // and entering but no creating, renaming or deleting inside the folder.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

    std::vector<std::string> argv = prefix;
    argv.push_back(sweet_test::build_path("sweetsav"));
    argv.push_back("/c");
    Child dialog(argv, {{"DISPLAY", x.name()},
                        {"HOME", home.path()},
                        {"XDG_CONFIG_HOME", home.path()},
                        {"XDG_RUNTIME_DIR", home.path()},
                        {"XAUTHORITY", ""}});
    ASSERT_TRUE(dialog.started());
    ::Window w = 0;
    // The lambda keeps the id it finds in `w`, which later steps use to give the dialog the focus.
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return (w = window_titled(x.dpy(), "Sweetfall Saver (version 2.2)")) != 0; }, 10s))
        << "no configuration dialog; stderr: " << dialog.err();
    // xdotool sends its keys to the window that has the focus. --sync waits until the focus has
    // really moved, so Return can't arrive too early.
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"windowfocus", "--sync", std::to_string(w)}));
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "Return"}));

    ::Window box = 0;
    // Also ends when the dialog exits. It is an EXPECT, so the test goes on to the next check,
    // which tells a dialog that closed from a box that never came.
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            return (box = window_titled(x.dpy(), "Sweetfall Hearts")) != 0 || !dialog.running();
        },
        10s))
        << "no message box";
    ASSERT_TRUE(dialog.running()) << "the dialog closed as if it had saved: " << dialog.err();
    ASSERT_NE(box, 0u);
    EXPECT_NE(window_titled(x.dpy(), "Sweetfall Saver (version 2.2)"), 0u)
        << "the dialog is still on the screen";

    // OK on the box, then Cancel (Escape) in the dialog.
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"windowfocus", "--sync", std::to_string(box)}));
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "Return"}));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return window_titled(x.dpy(), "Sweetfall Hearts") == 0; }, 10s));
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"windowfocus", "--sync", std::to_string(w)}));
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "Escape"}));
    // Code 1 is the result of leaving through Cancel, so the failed save did not turn into a
    // success.
    EXPECT_EQ(dialog.wait(10s), std::optional<int>(1)) << dialog.err();

    ::chmod(folder.c_str(), 0700);
    // The old contents must survive whole: neither an emptied file nor a partly written one
    // passes.
    EXPECT_EQ(read_text(file), before);
}

}  // namespace
