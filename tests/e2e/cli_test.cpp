// The command lines of the four programs as Linux users expect them: --help and --version on
// standard output with exit code 0, a usage error as one line and a pointer to --help with 2;
// and the saver's -display in front of its switches.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_config.h"
#include "tests/support/xvfb.h"

namespace {

struct Outcome {
    int code = -1;  // the exit code; -1 when it did not exit by itself within the time
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program of the build with no display, its settings in a folder of their own, and the
// variables of env set.
Outcome run_tool(const sweet_test::TempConfig &config, const std::string &program,
                 std::vector<std::string> args,
                 const std::map<std::string, std::string> &env = {}) {
    std::string out = config.root() + "/stdout", err = config.root() + "/stderr";
    std::string path = sweet_test::build_path(program);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        for (auto &[k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char *> argv{path.data()};
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    Outcome r;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

const char *const kSaver = "sweetsav";
const char *const kHack = "tools/hack/sweetsav-hack";
const char *const kSnapshot = "tools/snapshot/sweetsav-snapshot";
const char *const kIdle = "tools/idle/sweetsav-idle";

std::string name_of(const std::string &program) { return program.substr(program.rfind('/') + 1); }

class Cli : public sweet_test::TempConfigTest {};

TEST_F(Cli, HelpAndVersionAnswerOnStandardOutputWithExitCodeZero) {
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::string starts;  // of standard output
    } cases[] = {
        {kSaver, {"--help"}, "usage: sweetsav "},
        {kSaver, {"-h"}, "usage: sweetsav "},
        {kSaver, {"--version"}, "sweetsav (Sweetfall Hearts) 2.2\n"},
        {kHack, {"--help"}, "usage: sweetsav-hack "},
        {kHack, {"-help"}, "usage: sweetsav-hack "},
        {kHack, {"-h"}, "usage: sweetsav-hack "},
        {kHack, {"--root", "--help"}, "usage: sweetsav-hack "},
        {kHack, {"--version"}, "sweetsav-hack (Sweetfall Hearts) 2.2\n"},
        {kHack, {"-version"}, "sweetsav-hack (Sweetfall Hearts) 2.2\n"},
        {kSnapshot, {"--help"}, "usage: sweetsav-snapshot "},
        {kSnapshot, {"-h"}, "usage: sweetsav-snapshot "},
        {kSnapshot, {"--ticks", "3", "--help"}, "usage: sweetsav-snapshot "},
        {kSnapshot, {"--version"}, "sweetsav-snapshot (Sweetfall Hearts) 2.2\n"},
        {kIdle, {"--help"}, "usage: sweetsav-idle "},
        {kIdle, {"-h"}, "usage: sweetsav-idle "},
        {kIdle, {"--delay", "5", "-h"}, "usage: sweetsav-idle "},
        {kIdle, {"--version"}, "sweetsav-idle (Sweetfall Hearts) 2.2\n"},
        {kSaver, {"-display", ":99", "--help"}, "usage: sweetsav "},
        {kSaver, {"--display=:99", "--version"}, "sweetsav (Sweetfall Hearts) 2.2\n"},
    };
    for (const Case &c : cases) {
        std::string what = name_of(c.program) + " " + c.args[0];
        Outcome r = run_tool(config, c.program, c.args);
        EXPECT_EQ(r.code, 0) << what << ": " << r.err;
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << what << ": " << r.out;
        EXPECT_EQ(r.err, "") << what;
        if (c.starts.rfind("usage:", 0) == 0) {
            EXPECT_NE(r.out.find("--help"), std::string::npos) << what;
            EXPECT_NE(r.out.find("--version"), std::string::npos) << what;
        } else {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << what;
        }
    }
    EXPECT_FALSE(config.read().has_value()) << "--help or --version wrote control.ini";
}

TEST_F(Cli, AUsageErrorIsOneLineAndAPointerToHelpWithExitCodeTwo) {
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::string says;  // in the first line
    } cases[] = {
        {kHack, {"--frobnicate"}, "unknown option '--frobnicate'"},
        {kHack, {"-frobnicate"}, "unknown option '-frobnicate'"},
        {kHack, {"--root", "-x"}, "'-x'"},
        {kHack, {"--root", "--speed"}, "'--speed' needs a value"},
        {kHack, {"--root", "--speed", "fast"}, "--speed"},
        {kHack, {"--root", "--wipe=1"}, "'--wipe' takes no value"},
        {kHack, {"--root", "stray"}, "stray"},
        {kHack, {"--window-id", "junk"}, "junk"},
        {kHack, {}, "--root or --window-id"},
        {kSnapshot, {"--out", "x.png", "--bogus"}, "unknown option '--bogus'"},
        {kSnapshot, {"--out", "x.png", "-q"}, "'-q'"},
        {kSnapshot, {"--out", "x.png", "--ticks"}, "'--ticks' needs a value"},
        {kSnapshot, {"--out", "x.png", "--size", "0x1"}, "--size"},
        {kSnapshot, {"--out", "x.png", "--help=yes"}, "'--help' takes no value"},
        {kSnapshot, {"--out", "x.png", "stray"}, "unexpected argument 'stray'"},
        {kSnapshot, {"--ticks", "1"}, "--out"},
        {kSaver, {"--versoin"}, "unknown option '--versoin'"},
        {kSaver, {"--HELP"}, "unknown option '--HELP'"},
        {kSaver, {"/s", "--now"}, "unknown option '--now'"},
        {kSaver, {"-display", ":99", "--hepl"}, "unknown option '--hepl'"},
        {kSaver, {"-display"}, "option '-display' needs a display name"},
        {kSaver, {"--display"}, "option '--display' needs a display name"},
        {kSaver, {"--display="}, "option '--display=' needs a display name"},
    };
    for (const Case &c : cases) {
        std::string what = name_of(c.program);
        for (auto &a : c.args) what += " " + a;
        Outcome r = run_tool(config, c.program, c.args);
        std::string name = name_of(c.program);
        std::string tail = "Try '" + name + " --help' for more information.\n";
        EXPECT_EQ(r.code, 2) << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << what << ": " << r.err;
        std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first.rfind(name + ": ", 0), 0u) << what << ": " << first;
        EXPECT_NE(first.find(c.says), std::string::npos) << what << ": " << first;
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), tail) << what;
        EXPECT_EQ(r.out, "") << what;
    }
}

// The saver's own switches are left as they are: only exactly "--help", "-h" or "--version"
// is answered; with more words, the whole command line is no switch and opens the dialog,
// which here, without a display, ends with the one line that says so. A -display after the
// switch is part of the command line, and "--" in front passes the rest on as it is.
TEST_F(Cli, TheSaversSwitchTableIsUnchangedForEverythingElse) {
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--help", "me"},
                                               {"-help"},
                                               {"--version", "2"},
                                               {"/c"},
                                               {"x"},
                                               {"/s", "-display", ":99"},
                                               {"--", "--help"},
                                               {"--", "--versoin"}}) {
        Outcome r = run_tool(config, kSaver, args);
        std::string what = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(r.code, 1) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find("DISPLAY is not set"), std::string::npos) << what << ": " << r.err;
    }
}

// In a Wayland session without XWayland (WAYLAND_DISPLAY set, DISPLAY not), what needs an X
// display says so in one line and ends with 1, and so does the idle watcher when the compositor
// is not there; the snapshot tool needs no display and still writes its picture.
TEST_F(Cli, AWaylandSessionWithoutAnXDisplayIsSaidInOneLineByWhatNeedsOne) {
    const std::string run_dir = config.root() + "/run";
    ::mkdir(run_dir.c_str(), 0700);
    // No compositor answers at that name: the tools must not need one.
    const std::map<std::string, std::string> wayland = {
        {"WAYLAND_DISPLAY", "wayland-sweetsav-none"}, {"XDG_RUNTIME_DIR", run_dir}};
    const std::string no_x = "this Wayland session has no X display (DISPLAY is not set), and ";
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::string line;  // the whole of standard error
    } cases[] = {
        {kSaver, {"/c"}, "sweetsav: " + no_x + "the configuration dialog needs one\n"},
        {kSaver, {"-C"}, "sweetsav: " + no_x + "the configuration dialog needs one\n"},
        {kSaver, {}, "sweetsav: " + no_x + "the configuration dialog needs one\n"},
        {kSaver, {"/p"}, "sweetsav: " + no_x + "the configuration dialog needs one\n"},
        {kHack, {"--root"}, "sweetsav-hack: " + no_x + "drawing on an X window needs one\n"},
        {kHack,
         {"--window-id", "0x400001"},
         "sweetsav-hack: " + no_x + "drawing on an X window needs one\n"},
        {kIdle,
         {"--delay", "2"},
         "sweetsav-idle: cannot connect to the Wayland compositor of WAYLAND_DISPLAY "
         "\"wayland-sweetsav-none\"\n"},
    };
    for (const Case &c : cases) {
        std::string what = name_of(c.program);
        for (auto &a : c.args) what += " " + a;
        Outcome r = run_tool(config, c.program, c.args, wayland);
        EXPECT_EQ(r.code, 1) << what << ": " << r.err;
        EXPECT_EQ(r.err, c.line) << what;
        EXPECT_EQ(r.out, "") << what;
    }
    EXPECT_FALSE(config.read().has_value()) << "a refused dialog wrote control.ini";

    const std::string png = config.root() + "/shot.png";
    Outcome r = run_tool(config, kSnapshot, {"--ticks", "3", "--out", png}, wayland);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    struct stat st {};
    EXPECT_TRUE(::stat(png.c_str(), &st) == 0 && st.st_size > 0) << "no picture from the snapshot";
}

// -display NAME, --display NAME or --display=NAME in front of the switch is the display of the
// run, with DISPLAY unset: the saver comes on that server, and so does a protected run, whose
// guard is started with it.
TEST_F(Cli, TheDisplayGivenInFrontOfTheSwitchIsTheDisplayOfTheRun) {
    sweet_test::Xvfb x(320, 240);
    ASSERT_TRUE(x.ok()) << x.error();
    std::string run_dir = config.root() + "/run";
    ::mkdir(run_dir.c_str(), 0700);
    std::map<std::string, std::string> env = {{"DISPLAY", ""},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"XDG_CONFIG_HOME", config.home()},
                                              {"XDG_RUNTIME_DIR", run_dir}};
    const std::string saver = sweet_test::build_path(kSaver);
    struct Case {
        std::vector<std::string> args;
        bool protect;
    } cases[] = {
        {{"-display", x.name(), "/s"}, false},
        {{"--display", x.name(), "-S"}, false},
        {{"--display=" + x.name(), "s"}, false},
        {{"-display", x.name(), "/s"}, true},
    };
    for (const Case &c : cases) {
        std::string what = c.args[0] + (c.protect ? " (protected)" : "");
        config.write(c.protect ? "[ScreenSaver.Sweetsav]\nPWProtected=1\n" : "");
        std::vector<std::string> argv = {saver};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        sweet_test::Child run(argv, env);
        ASSERT_TRUE(run.started()) << what;
        EXPECT_NE(sweet_test::wait_for_saver(x.dpy(), run), 0u) << what << ": " << run.err();
        if (!c.protect) {
            // A key ends an unprotected run as usual.
            EXPECT_TRUE(sweet_test::xdotool(x.name(), {"key", "space"})) << what;
            EXPECT_EQ(run.wait(std::chrono::seconds(10)), std::optional<int>(0))
                << what << ": " << run.err();
        }
    }
}

}  // namespace
