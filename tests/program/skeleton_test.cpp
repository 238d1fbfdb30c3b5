// The entry: the switch table, the single running copy, the window's creation and the exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/core/window_internal.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"
#include "tests/support/temp_dir.h"

using sweet_test::ProgramTest;

namespace {

// Runs the whole program through WINMAIN and judges it by its exit code and by what stood on the
// screen meanwhile. WINMAIN runs its own message loop, so run() first books a step on the
// display's clock; that step notes in the fixture's flags whether a saver or a dialog is up, then
// closes it so that the call can return. The tests read the flags afterwards. Tests that start the
// program several times reset the platform and the host before each start, since all the starts
// share one process. The lock test at the end needs two real processes and works without the
// fixture.
class Entry : public ProgramTest {
  protected:
    // Runs WINMAIN with the command line; a running saver is closed after `close_after_ms`.
    int16_t run(const char *cmdline, HINSTANCE prev = 0, int64_t close_after_ms = 1000) {
        screen().call_at(close_after_ms, [this] {
            saw_saver = IsWindow(hMainWindow) != 0;
            if (saw_saver) PostMessage(hMainWindow, WM_CLOSE, 0, 0);
            // Otherwise the configuration dialog is open: note its owner and cancel it.
            else if (HWND dlg = GetActiveWindow(); dlg && dlg != owner) {
                // The owner check keeps the test's own active window from being taken for a dialog
                // when none has opened.
                saw_dialog = true;
                dialog_owner = GetWindowWord(dlg, GWW_HWNDPARENT);
                // Posted, not sent, so the dialog closes from its own message loop after this step
                // has returned.
                PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
            }
        });
        // WINMAIN takes a writable char pointer, so it gets a copy that lives until the call is
        // over.
        std::string line = cmdline;
        return WINMAIN(1, prev, line.data(), SW_SHOWNORMAL);
    }
    bool saw_saver = false;
    bool saw_dialog = false;
    // 0xFFFF means that no dialog was seen. It cannot be 0, because 0 is the valid answer for a
    // dialog without an owner.
    HWND owner = 0, dialog_owner = 0xFFFF;
};

// The saver starts only for a lone s in either case, with at most one slash or dash before it. The
// whole line counts: a space before or after, as in "/s ", already leads to the configuration.
TEST_F(Entry, SwitchTableDecidesBetweenSaverAndConfiguration) {
    struct Case {
        const char *cmdline;
        bool saver;
    } cases[] = {
        {"/s", true},    {"-s", true},   {"s", true},   {"/S", true},   {"-S", true},
        {"S", true},     {"/c", false},  {"-C", false}, {"", false},    {"/s ", false},
        {"/s x", false}, {" /s", false}, {"/p", false}, {"/ss", false}, {"save", false},
    };
    for (const Case &c : cases) {
        plat::reset_core();
        ResetHost();
        saw_saver = false;
        int16_t code = run(c.cmdline);
        EXPECT_EQ(saw_saver, c.saver) << "command line \"" << c.cmdline << "\"";
        // The exit code of the configuration passes is checked in the next test, where a cancelled
        // dialog gives 1.
        if (c.saver) {
            EXPECT_EQ(code, 0) << "command line \"" << c.cmdline << "\"";
        }
    }
}

TEST_F(Entry, TheConfigureSwitchOwnsTheDialogByTheActiveWindowAndAnythingElseByNone) {
    struct Case {
        const char *cmdline;
        bool owned;
    } cases[] = {
        {"/c", true}, {"-c", true},   {"c", true},     {"/C", true},
        {"", false},  {"/s ", false}, {"/s x", false}, {"/p", false},
    };
    for (const Case &c : cases) {
        plat::reset_core();
        ResetHost();
        // A window of another class is made active before the start, so "/c" has an owner to find.
        // It is made anew in each pass, after the resets.
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = 1;
        wc.lpszClassName = "SomeOtherProgram";
        ASSERT_TRUE(RegisterClass(&wc));
        owner = CreateWindowEx(0, "SomeOtherProgram", "active", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                               100, 0, 0, 1, 0);
        ASSERT_NE(owner, 0);
        SetActiveWindow(owner);
        saw_dialog = false;
        // Back to the mark, so a pass in which no dialog opens cannot succeed with the owner noted
        // in the pass before.
        dialog_owner = 0xFFFF;
        int16_t code = run(c.cmdline);
        EXPECT_TRUE(saw_dialog) << "command line \"" << c.cmdline << "\"";
        EXPECT_EQ(dialog_owner, c.owned ? owner : 0) << "command line \"" << c.cmdline << "\"";
        EXPECT_EQ(code, 1) << "command line \"" << c.cmdline << "\"";
        // A modal dialog disables its owner while it is open, so this fails if the dialog ends
        // without enabling it again.
        EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner is given back its input";
        owner = 0;
    }
}

TEST_F(Entry, ACommandLineOfAnyLengthIsJustNotASwitch) {
    // The line begins with "/s", so comparing only the first two characters would start the saver.
    // Its length is also more than 16 bits can count.
    std::string huge(100000, 's');
    huge[0] = '/';
    saw_saver = false;
    run(huge.c_str());
    EXPECT_FALSE(saw_saver);
}

TEST_F(Entry, ASecondCopyEndsAtOnceWithExitCodeZero) {
    // A previous instance other than 0 is how 16-bit Windows tells a program that a copy of it is
    // already running.
    int16_t code = run("/s", /*prev=*/1);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(saw_saver);
    EXPECT_TRUE(plat::top_level_windows().empty());
}

TEST_F(Entry, TheWindowIsUnknownDuringItsCreationAndKnownAfter) {
    // Static, so the lambda below can set it without a capture. The starting value 0xFFFF shows
    // whether the lambda ran at all, since the expected value is 0.
    static HWND during = 0xFFFF;
    pfnSettingsOverride = [] { during = hMainWindow; };  // runs inside WM_CREATE
    int16_t code = run("/s");
    EXPECT_EQ(during, 0);
    EXPECT_TRUE(saw_saver);
    EXPECT_EQ(code, 0);
}

TEST_F(Entry, SaverWindowCoversTheScreenAboveEverything) {
    // At 100 ms the window is up, and run() closes it only at 1000 ms.
    screen().call_at(100, [this] {
        plat::Window *w = plat::find_window(hMainWindow);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->class_name, "WindowsScreenSaverClass");
        EXPECT_EQ(w->style, 0x90000000u);
        EXPECT_EQ(w->exstyle, 8u);
        EXPECT_EQ(w->class_style, 0x080Bu);
        RECT r;
        GetClientRect(hMainWindow, &r);
        EXPECT_EQ(r.right, 1024);
        EXPECT_EQ(r.bottom, 768);
        EXPECT_TRUE(screen().windows().at(w->native).cursor_hidden)
            << "no pointer over the saver from the start";
    });
    EXPECT_EQ(run("/s"), 0);
}

TEST_F(Entry, FailuresAtStartEndQuietlyWithExitCodeZero) {
    for (plat::Fault f : {plat::Fault::RegisterClass, plat::Fault::CreateWindow}) {
        plat::reset_core();
        ResetHost();
        // Set after the resets, so that they cannot clear the fault before the start meets it.
        plat::inject_fault(f);
        saw_saver = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run("/s"), 0) << "without password protection";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(saw_saver);
        EXPECT_EQ(hMainWindow, 0);
    }
}

TEST_F(Entry, WithProtectionAStartThatCannotLockSaysSoAndEndsWithThree) {
    // Written once for both faults: the resets in the loop concern the program's state in memory,
    // not this file.
    config.write("[ScreenSaver.Sweetsav]\nPWProtected=1\n");
    for (plat::Fault f : {plat::Fault::RegisterClass, plat::Fault::CreateWindow}) {
        plat::reset_core();
        ResetHost();
        plat::inject_fault(f);
        saw_saver = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run("/s"), 3);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saw_saver);
        EXPECT_NE(err.find("could not be locked"), std::string::npos) << err;
        // One newline in all, so the message is a single line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }

    // A second copy is no failure to lock: the first one holds the screen.
    plat::reset_core();
    ResetHost();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("/s", /*prev=*/1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Entry, HelpMessageIsRegisteredUnderTheSectionNameAndTheHookRemovedAtTheEnd) {
    run("/s");
    EXPECT_STREQ(szAppName, "ScreenSaver.Sweetsav");
    EXPECT_GE(MyHelpMessage, 0xC000);
    // Registered message names ignore case, so the lower-case spelling must give the same number.
    EXPECT_EQ(MyHelpMessage, RegisterWindowMessage("screensaver.sweetsav"));
    MSG m{};
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX)) << "the hook is still installed";
}

TEST(InstanceLock, OnlyOneProcessHoldsItAndADeadHolderReleasesIt) {
    sweet_test::TempDir runtime;  // removed at the end, with the lock file in it
    ASSERT_FALSE(runtime.path().empty());
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    int ready[2], release[2];
    // The child reports on the first pipe and then waits on the second. Nothing is ever written to
    // the second, so the child keeps the lock until it is killed.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        char c = plat::acquire_instance_lock("locktest") == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Leaves without running destructors or exit handlers, which in the child would remove the
        // parent's folder.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has made its attempt, so the parent's attempt surely comes second.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y') << "the first copy gets the lock";
    EXPECT_NE(plat::acquire_instance_lock("locktest"), 0) << "a second copy sees the first";
    kill(child, SIGKILL);  // dies without cleaning up
    int status;
    // kill only sends the signal; the wait makes sure the child is gone before the lock is tried
    // again.
    waitpid(child, &status, 0);
    EXPECT_EQ(plat::acquire_instance_lock("locktest"), 0) << "the lock died with its holder";
}

}  // namespace
