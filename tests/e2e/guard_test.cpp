// The guard of a protected run on a private Xvfb, with a live client of the test's own below
// the saver (a window that changes colour every 100 ms and records every key it receives): a
// saver killed by a signal leaves the screen covered and the keys away from the
// client, a fresh saver brings the hearts and the prompt back, the right password ends the run
// with exit code 0, and a saver that keeps dying leaves the guard asking for the password itself.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "lockcore/scramble.h"
#include "tests/support/dialogs_on_screen.h"
#include "tests/support/live_client.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"
#include <X11/Xutil.h>

using namespace std::chrono;
using sweet_test::Child;

namespace {

constexpr int kWidth = 640, kHeight = 480;
using sweet_test::kStoredTestPassword;

using sweet_test::LiveClient;

// The children of a process, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR *d = opendir("/proc");
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z')
            out.push_back(pid);
    }
    closedir(d);
    return out;
}

class Guard : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        struct stat st;
        ASSERT_EQ(::stat(sweet_test::build_path("sweetsav-guard").c_str(), &st), 0)
            << "build sweetsav-guard first";
        home.write_protected_settings();
        ASSERT_TRUE(client.ready());
        // The client takes keys while nothing covers the screen, so it would see any that leak.
        ASSERT_TRUE(xdotool({"mousemove", "100", "100"}));
        ASSERT_TRUE(xdotool({"key", "x"}));
        ASSERT_TRUE(sweet_test::wait_until([&] { return client.keys() == 1; }, seconds(5)));
    }

    std::map<std::string, std::string> env() const {
        auto e = home.env(x.name());
        e["SWEETSAV_GUARD_TIMING"] = "1";
        return e;
    }

    // A saver whose drawing process dies at once, every time: after five deaths the holder
    // shows its own prompt.
    std::map<std::string, std::string> always_dying_env() const {
        auto e = env();
        e["SWEETSAV_TEST_CHILD_ABORT"] = "1";
        return e;
    }

    bool HolderPromptComes() {
        return sweet_test::wait_until([&] { return sweet_test::holder_prompt_on_screen(x.dpy()); },
                                      seconds(10));
    }

    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }

    // Starts the protected saver and waits for its window; the client then starts cycling.
    void Start(Child &saver) {
        ASSERT_TRUE(saver.started());
        saver_window = sweet_test::wait_for_saver(x.dpy(), saver);
        ASSERT_NE(saver_window, 0u) << saver.err();
        client.start_cycling();
    }

    // A screen that cannot be read counts as showing it.
    bool ShowsTheClient() { return sweet_test::live_client_shows(x.dpy()).value_or(true); }

    // Screenshots over 2 s, with keys typed meanwhile: none shows the client, no key reaches it.
    void ExpectCoveredFor2s() {
        int keys = client.keys();
        auto end = steady_clock::now() + seconds(2);
        bool typed = false;
        while (steady_clock::now() < end) {
            EXPECT_FALSE(ShowsTheClient()) << "the live client showed through";
            if (!typed) typed = xdotool({"type", "--delay", "20", "leak"});
            std::this_thread::sleep_for(milliseconds(100));
        }
        EXPECT_TRUE(typed);
        EXPECT_EQ(client.keys(), keys) << "keys reached the live client";
        SettlePrompt();
    }

    // The keys typed while the screen was checked may have opened a saver's prompt: it is
    // cancelled, so that the next step starts with none.
    void SettlePrompt() {
        // The prompt is composed into the saver's frame: it is found in the screen's pixels.
        auto open = [&] { return !sweet_test::dialogs_on_screen(x.dpy()).empty(); };
        if (!open()) return;
        // An Escape that comes while the prompt is still on its way is not the prompt's: on a
        // busy machine it is pressed again, for five seconds at most.
        bool closed = false;
        for (int i = 0; i < 5 && !closed; ++i) {
            ASSERT_TRUE(xdotool({"key", "Escape"}));
            closed = sweet_test::wait_until([&] { return !open(); }, seconds(1));
        }
        ASSERT_TRUE(closed) << "the prompt stayed open";
    }

    // The saver that runs now, as the guard's child, once its window is up. (The server may
    // give the fresh saver's window the id the dead one's had.)
    pid_t WaitForFreshSaver(Child &guard, pid_t old_pid) {
        pid_t fresh = 0;
        sweet_test::wait_until(
            [&] {
                auto kids = ChildrenOf(guard.pid());
                if (kids.size() != 1 || kids[0] == old_pid) return !guard.running();
                auto w = sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass");
                if (w.empty()) return false;
                fresh = kids[0];
                saver_window = w.back();
                return true;
            },
            seconds(10));
        return fresh;
    }

    // The hearts go on: the saver's picture changes.
    bool HeartsDrawn() {
        cairo_surface_t *first = sweet_test::screenshot(x.dpy(), saver_window);
        if (!first) return false;
        bool changed = sweet_test::wait_until(
            [&] {
                cairo_surface_t *now = sweet_test::screenshot(x.dpy(), saver_window);
                if (!now) return false;
                bool differs = false;
                for (int y = 0; y < kHeight && !differs; y += 4)
                    for (int xx = 0; xx < kWidth && !differs; xx += 4)
                        differs =
                            sweet_test::pixel_at(now, xx, y) != sweet_test::pixel_at(first, xx, y);
                cairo_surface_destroy(now);
                return differs;
            },
            seconds(5));
        cairo_surface_destroy(first);
        return changed;
    }

    bool PromptOpen() {
        return sweet_test::wait_until(
            [&] { return sweet_test::dialogs_on_screen(x.dpy()).size() == 1; }, seconds(5));
    }

    void EndWithThePassword(Child &saver) {
        ASSERT_TRUE(xdotool({"key", "space"}));
        ASSERT_TRUE(PromptOpen()) << "the prompt comes back";
        // Keys typed while the screen was checked may reach the prompt late on a loaded
        // machine: the field is emptied first (it holds at most 20 characters).
        std::vector<std::string> erase = {"key", "--delay", "5"};
        erase.insert(erase.end(), 24, "BackSpace");
        ASSERT_TRUE(xdotool(erase));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "pw1"}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        EXPECT_EQ(saver.wait(seconds(5)), 0) << saver.err();
        EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsTheClient(); }, seconds(5)))
            << "the desktop is back after the right password";
    }

    // The frames the guard saw after each death, as it notes them with SWEETSAV_GUARD_TIMING.
    static void ReportRestartTimes(const std::string &err) {
        size_t at = 0;
        while ((at = err.find("first frame ", at)) != std::string::npos) {
            at += 12;
            std::cout << "[ restart  ] a fresh saver's first frame " << std::atoi(err.c_str() + at)
                      << " ms after the death\n";
        }
    }

    void KillAndExpectItBack(Child &saver, const char *how, bool prompt_open) {
        SCOPED_TRACE(how);
        auto kids = ChildrenOf(saver.pid());
        ASSERT_EQ(kids.size(), 1u);
        pid_t pid = kids[0];
        if (prompt_open) {
            ASSERT_TRUE(xdotool({"key", "space"}));
            ASSERT_TRUE(PromptOpen());
        }
        std::string method = how;
        kill(pid, method == "SIGKILL" ? SIGKILL : method == "SIGSEGV" ? SIGSEGV : SIGABRT);
        ExpectCoveredFor2s();
        EXPECT_TRUE(saver.running()) << "the death of the saver never ends the run";
        pid_t fresh = WaitForFreshSaver(saver, pid);
        ASSERT_GT(fresh, 0) << saver.err();
        EXPECT_TRUE(HeartsDrawn()) << "the hearts come back";
    }

    sweet_test::Xvfb x{kWidth, kHeight};
    sweet_test::SaverHome home;
    LiveClient client{x.name()};
    ::Window saver_window = 0;
};

TEST_F(Guard, ASaverKilledBySignalsLeavesTheScreenCoveredAndComesBack) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    Start(saver);
    ExpectCoveredFor2s();
    for (const char *how : {"SIGKILL", "SIGSEGV", "SIGABRT"})
        KillAndExpectItBack(saver, how, false);
    EndWithThePassword(saver);
    ReportRestartTimes(saver.err());
}

TEST_F(Guard, ASaverKilledWithThePromptOpenLeavesTheScreenCoveredAndComesBack) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    Start(saver);
    // (The drawing process has no connection to the X server, so xkill cannot reach it.)
    for (const char *how : {"SIGKILL", "SIGSEGV", "SIGABRT"}) KillAndExpectItBack(saver, how, true);
    EndWithThePassword(saver);
    ReportRestartTimes(saver.err());
}

// A saver that stops answering the guard's pings for 5 s counts as dead and is replaced.
TEST_F(Guard, ASaverThatStopsAnsweringIsReplaced) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    Start(saver);
    auto kids = ChildrenOf(saver.pid());
    ASSERT_EQ(kids.size(), 1u);
    kill(kids[0], SIGSTOP);
    auto stopped = steady_clock::now();
    ExpectCoveredFor2s();
    pid_t fresh = WaitForFreshSaver(saver, kids[0]);
    ASSERT_GT(fresh, 0) << saver.err();
    EXPECT_GE(steady_clock::now() - stopped, milliseconds(4900)) << "replaced only after 5 s";
    EXPECT_TRUE(HeartsDrawn());
    EndWithThePassword(saver);
}

// Another client that unmaps the guard's window takes its grabs away for a moment: the window
// is back at once, and keys typed after that go nowhere near the live client.
TEST_F(Guard, AnUnmappedCoverComesBackWithItsGrabs) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    Start(saver);
    auto covers = sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass");
    ASSERT_EQ(covers.size(), 1u);
    XUnmapWindow(x.dpy(), covers[0]);
    XSync(x.dpy(), False);
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            return sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").size() == 1;
        },
        seconds(2)));
    ExpectCoveredFor2s();
    EXPECT_NE(XGrabKeyboard(x.dpy(), DefaultRootWindow(x.dpy()), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess)
        << "the guard holds the keyboard again";
    EndWithThePassword(saver);
}

// The saver ends itself right after it tells the guard the password was right. A guard that
// hears of the death before it reads the verdict must still take the verdict, not start a new
// saver: here the guard is held until the saver has sent it and died.
TEST_F(Guard, TheVerdictOfASaverThatHasAlreadyEndedIsHeard) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    Start(saver);
    auto kids = ChildrenOf(saver.pid());
    ASSERT_EQ(kids.size(), 1u);
    ASSERT_TRUE(xdotool({"key", "Shift_L"}));
    ASSERT_TRUE(PromptOpen());
    // The saver is held while the guard hands it the password, then the guard is held.
    kill(kids[0], SIGSTOP);
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "pw1"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // Time for the guard to read the keys from the server before it is held: without them the
    // saver has no verdict to give, and the wait below says so.
    std::this_thread::sleep_for(milliseconds(500));
    kill(saver.pid(), SIGSTOP);
    kill(kids[0], SIGCONT);
    auto dead = [&] {
        std::ifstream stat("/proc/" + std::to_string(kids[0]) + "/stat");
        std::string pid, comm, state;
        stat >> pid >> comm >> state;
        return state == "Z";
    };
    bool died = sweet_test::wait_until(dead, seconds(10));
    kill(saver.pid(), SIGCONT);
    ASSERT_TRUE(died) << "the saver ends after the right password";
    EXPECT_EQ(saver.wait(seconds(10)), 0) << saver.err();
    EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsTheClient(); }, seconds(5)))
        << "the desktop is back after the right password";
}

// The guard ignores what a session may send it, faults included: only SIGTERM, SIGINT and SIGHUP
// end the run; a protected run ended so dies by that signal, so that no caller takes it for the
// right password.
TEST_F(Guard, TheGuardOutlivesEverySignalButTheThreeThatEndARun) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    Start(saver);
    for (int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,  SIGSEGV, SIGABRT,
                    SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,   SIGXCPU, SIGVTALRM,
                    SIGPROF, SIGTSTP, SIGTTIN, SIGTTOU, SIGRTMIN, SIGRTMAX})
        kill(saver.pid(), sig);
    EXPECT_FALSE(saver.wait(milliseconds(300)).has_value()) << saver.err();
    EXPECT_FALSE(ShowsTheClient());
    EXPECT_EQ(ChildrenOf(saver.pid()).size(), 1u) << "the saver runs on";
    saver.signal(SIGTERM);
    EXPECT_EQ(saver.wait(seconds(10)), -SIGTERM);
    EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsTheClient(); }, seconds(5)));
}

// A protected run that cannot take the keyboard does not pretend to lock: one line, exit code 3.
TEST_F(Guard, WithoutTheKeyboardAProtectedRunSaysSoWithExitCode3) {
    ASSERT_EQ(XGrabKeyboard(x.dpy(), DefaultRootWindow(x.dpy()), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(x.dpy(), False);
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
    EXPECT_EQ(saver.wait(seconds(5)), 3);
    EXPECT_EQ(std::count(saver.err().begin(), saver.err().end(), '\n'), 1) << saver.err();
    EXPECT_TRUE(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty());
    XUngrabKeyboard(x.dpy(), CurrentTime);
    XSync(x.dpy(), False);
}

// A saver that aborts as soon as it starts: after five deaths the guard shows its own prompt,
// in core X text on black, and checks the password itself.
TEST_F(Guard, ASaverThatKeepsDyingLeavesTheGuardsOwnPrompt) {
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, always_dying_env());
    ASSERT_TRUE(saver.started());
    auto TextOnBlack = [&] {
        cairo_surface_t *s = sweet_test::screenshot(x.dpy());
        if (!s) return false;
        int white = 0, other = 0;
        for (int y = 0; y < kHeight; y += 2)
            for (int xx = 0; xx < kWidth; xx += 2) {
                uint32_t p = sweet_test::pixel_at(s, xx, y);
                p == 0xFFFFFF ? ++white : p != 0 ? ++other : 0;
            }
        cairo_surface_destroy(s);
        return white > 20 && other == 0;
    };
    ASSERT_TRUE(sweet_test::wait_until(TextOnBlack, seconds(10)))
        << "the guard's prompt: white text on black; " << saver.err();
    client.start_cycling();
    ExpectCoveredFor2s();
    EXPECT_TRUE(ChildrenOf(saver.pid()).empty()) << "no saver is started any more";

    // A wrong password keeps the screen locked; the right one ends the run.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "pw2"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_FALSE(saver.wait(milliseconds(500)).has_value());
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "PW1"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(5)), 0) << saver.err();
    EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsTheClient(); }, seconds(5)));
}

// A stray line "[oops" in the shared section, before the password: it opens no section, so the
// stored form is still found there. The guard's own prompt, after five deaths of the saver,
// must refuse the empty password as the saver's prompt does, and take the right one.
TEST_F(Guard, WithAStrayHeaderLineTheGuardsOwnPromptStillWantsThePassword) {
    home.write_ini(std::string("[ScreenSaver.Sweetsav]\nPWProtected=1\n[ScreenSaver]\n[oops\n"
                               "Password=") +
                   kStoredTestPassword + "\n");
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, always_dying_env());
    ASSERT_TRUE(saver.started());
    ASSERT_TRUE(HolderPromptComes()) << "the guard's prompt: white text on black; " << saver.err();
    EXPECT_TRUE(ChildrenOf(saver.pid()).empty()) << "no saver is started any more";
    client.start_cycling();

    // The empty password is not the password.
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_FALSE(saver.wait(milliseconds(1000)).has_value()) << "the empty entry ended the run";
    EXPECT_FALSE(ShowsTheClient());
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "pw1"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(5)), 0) << saver.err();
    EXPECT_TRUE(sweet_test::wait_until([&] { return ShowsTheClient(); }, seconds(5)));
}

// Code page 1252 holds the euro sign (0x80), which Latin-1 does not: a password with it, set in
// the settings dialog, must still open the guard's own prompt, and a character the code page
// lacks must not stand in for it.
TEST_F(Guard, TheGuardsOwnPromptTakesAPasswordWithTheEuroSign) {
    char stored[] = {'\x80', '5', 'x', 0};  // the password "€5x", in code page 1252
    ScrambleStoredForm(stored);
    home.write_ini(std::string("[ScreenSaver.Sweetsav]\nPWProtected=1\n[ScreenSaver]\nPassword=") +
                   stored + "\n");
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, always_dying_env());
    ASSERT_TRUE(saver.started());
    ASSERT_TRUE(HolderPromptComes()) << saver.err();
    // The rouble sign has no byte in the code page: it is refused, not typed as something else.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "\u20BD5x"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_FALSE(saver.wait(milliseconds(1000)).has_value()) << "a wrong entry ended the run";
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "\u20AC5X"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(5)), 0) << saver.err();
}

}  // namespace
