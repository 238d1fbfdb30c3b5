// The stand-in's session: nothing one session was left with reaches the next, its slots end the
// latest first while the backend is still there, and the instance lock goes with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/window_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/platform.h"
#include "platform/profile/profile_testing.h"
#include "platform/resource/resource.h"
#include "platform/session/session.h"
#include "tests/support/temp_config.h"

namespace {

// Leaves one kind of state behind in a session, starts another and checks that the state is gone;
// then checks the order in which a session's slots end, and that its instance lock goes with it.
// Starting a new session ends the one before, so new_session serves as both setup and teardown,
// and end_session leaves no current session at all. The slot test records events in a list outside
// the session, because it has to be read after the session has ended.
LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Makes a visible popup and gives it the focus, so that key presses have a window to go to. The
// callers install a display first.
HWND focused_window() {
    WNDCLASS wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = "Left";
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "Left", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 1, 0);
    SetFocus(h);
    return h;
}

// Handles what is queued and returns as soon as the queue is empty, without waiting for more.
void pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

class Session : public sweet_test::TempConfigTest {};

TEST_F(Session, NothingOneSessionWasLeftWithReachesTheNext) {
    // Lies in the fixture's temporary folder, as the last case really writes it once its failure
    // is gone.
    const std::string ini = config.root() + "/left.ini";
    // One function leaves the state behind and the other reports whether it can be seen. Looking
    // may use it up: of the two injected failures the first look takes one, so the second look
    // would find the other had it been carried over.
    struct Case {
        const char *what;
        std::function<void()> leave;
        std::function<bool()> still_there;
    } cases[] = {
        {"an injected failure not yet used",  // two, as looking takes one
         [] { plat::inject_fault(plat::Fault::CreateWindow, 2); },
         [] { return plat::take_fault(plat::Fault::CreateWindow); }},
        {"a pen not deleted", [] { CreatePen(PS_SOLID, 1, 0); },
         [] { return plat::gdi::live_object_count() != 0; }},
        {"a template of the test's own",
         [] {
             plat::resource::add_test_dialogs(
                 "DIALOG 990 0 0 40 20\nSTYLE 0x80C800C0\nCAPTION \"Left\"\nEND\n");
         },
         [] { return plat::resource::dialog_template(990).has_value(); }},
        {"a display", [] { plat::headless::install(plat::headless::Options{}); },
         [] { return plat::has_backend() && plat::headless::current() != nullptr; }},
        {"a window with a timer",
         [] {
             plat::headless::install(plat::headless::Options{});
             SetTimer(focused_window(), 1, 100, nullptr);
         },
         [] { return !plat::top_level_windows().empty() || plat::live_timer_count() != 0; }},
        {"Shift held",
         [] {
             plat::headless::Display *d = plat::headless::install(plat::headless::Options{});
             focused_window();
             d->key_down(VK_SHIFT);
             // The key press reaches the program as a message, so the queue is emptied before
             // Shift is looked at.
             pump();
         },
         [] { return plat::shift_down(); }},
        {"the virtual clock at 5 s", [] { plat::session().clock().use_virtual(5000); },
         [] { return plat::session().clock().is_virtual(); }},
        {"an injected calendar time", [] { plat::set_calendar_time(12345); },
         [] { return plat::calendar_time() == 12345; }},
        {"profile writes made to fail",
         [] {
             // Here the state is seen through its effect: while it lasts, the profile write fails.
             plat::profile::testing::fail_writes_at(
                 plat::profile::testing::WriteFailure::before_rename);
         },
         [&] { return !WritePrivateProfileString("Left", "Key", "1", ini.c_str()); }},
    };
    for (const Case &c : cases) {
        plat::new_session();
        c.leave();
        // Without this check a case whose state never showed at all would pass the one after the
        // new session for nothing.
        ASSERT_TRUE(c.still_there()) << c.what << " is there in the session that made it";
        plat::new_session();
        EXPECT_FALSE(c.still_there()) << c.what << " reached the next session";
    }
    // Ends the session the last case started, so that nothing of it stays behind.
    plat::end_session();
}

TEST(EveryCase, StartsInASessionOfItsOwn) {
    plat::Session *s = plat::current_session();
    ASSERT_NE(s, nullptr) << "the test program starts a session before each case";
    EXPECT_FALSE(s->has_backend()) << "with nothing in it";
    EXPECT_FALSE(s->clock().is_virtual());
}

// A static inside a function is made on first use and outlives the sessions, so destructors can
// still add to it while a session ends.
std::vector<std::string> &ends() {
    static std::vector<std::string> e;
    return e;
}
// What a slot sees as it ends: whether its session is still the current one with its backend.
void note_end(const char *slot) {
    // A missing session is noted as being without the backend and is not read through.
    plat::Session *s = plat::current_session();
    ends().push_back(std::string(slot) + (s && s->has_backend() ? " with" : " without") +
                     " the backend");
}
struct Made {
    ~Made() { note_end("made on the way"); }
};
struct First {
    ~First() { note_end("first"); }
};
struct Second {
    // A slot that needs another's state as it ends still finds one, which ends in turn.
    ~Second() {
        note_end("second");
        plat::session().state<Made>();
    }
};

TEST(SessionEnd, SlotsEndTheLatestFirstWhileTheBackendIsThere) {
    // The list is shared by the whole process, so entries from an earlier run of this test have to
    // go first.
    ends().clear();
    plat::Session &s = plat::new_session();
    plat::headless::install(plat::headless::Options{});
    // First is made before Second, so Second has to end first. Its destructor then asks for Made,
    // which makes a new slot during the teardown; being the latest, that one ends before First.
    s.state<First>();
    s.state<Second>();
    EXPECT_EQ(&s.state<First>(), &s.state<First>()) << "one state of a kind per session";
    plat::end_session();
    EXPECT_EQ(ends(), (std::vector<std::string>{"second with the backend",
                                                "made on the way with the backend",
                                                "first with the backend"}));
    EXPECT_EQ(plat::current_session(), nullptr);
}

TEST(SessionEnd, TheInstanceLockIsLetGoWithTheSession) {
    // mkdtemp writes the chosen name over the X's, so this has to be an array that can be changed.
    char tmpl[] = "/tmp/sweetsav-session-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // Points the lock at a folder of this test's own; it has to be set before the lock is taken.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    unsetenv("DISPLAY");  // no display: the lock of no display's name
    unsetenv("WAYLAND_DISPLAY");
    std::string path = dir + "/sweetsav-session-test.lock";
    // An flock lock belongs to the open file, not to the process, so opening the path again here
    // conflicts with the session's lock even within one program. A file that is not there counts
    // as not held. Closing the descriptor drops the lock if this probe got it.
    auto held_elsewhere = [&] {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        // LOCK_NB makes the call fail at once when the lock is held; without it the test would
        // wait on itself for ever.
        bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return held;
    };

    plat::new_session();
    ASSERT_EQ(plat::acquire_instance_lock("sweetsav-session-test"), 0);
    EXPECT_GE(plat::instance_lock_fd(), 0);
    EXPECT_TRUE(held_elsewhere()) << "the session holds the lock";
    plat::new_session();
    EXPECT_FALSE(held_elsewhere()) << "the lock went with the session that took it";
    EXPECT_EQ(plat::instance_lock_fd(), -1);
    EXPECT_EQ(plat::acquire_instance_lock("sweetsav-session-test"), 0) << "and can be taken anew";
    plat::end_session();

    unsetenv("XDG_RUNTIME_DIR");
    // Taking an error code keeps a failed clean-up from throwing out of the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
