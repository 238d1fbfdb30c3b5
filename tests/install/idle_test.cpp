// The installed autostart entry's command on a private Xvfb with `xset s 2 2`: the saver comes
// after two idle seconds and again after the next ones, never while the screen saver is held
// suspended, once per display and once per user, and a saver that could not lock is tried again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::TempDir;
using sweet_test::Xvfb;

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
// The idle time of `xset s 2 2`, and how much earlier than that the saver may come on a clock
// read before the reset reached the server.
constexpr auto kIdle = seconds(2);
constexpr auto kSlack = milliseconds(400);
// Generous bounds for a loaded machine: a saver start, an idle time and more.
constexpr auto kComes = seconds(15);

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> out;
    std::istringstream in(read_text(path));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

void write_script(const std::string &path, const std::string &body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

// The tree installed once for all the tests: cmake --install into a DESTDIR of its own.
class Idle : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tree_ = new TempDir();
        const char *cmake = std::getenv("SWEETSAV_CMAKE");
        std::string err;
        install_code_ = sweet_test::run({cmake ? cmake : "/usr/bin/cmake", "--install",
                                         sweet_test::build_path(""), "--prefix", "/usr"},
                                        {{"DESTDIR", tree_->path() + "/root"}}, seconds(120), &err);
        install_err_ = err;
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(install_code_, std::optional<int>(0))
            << "cmake --install failed: " << install_err_;
        ASSERT_TRUE(x.ok()) << x.error();
        for (const char *d : {"/config", "/config/sweetsav", "/run", "/bin"})
            mkdir((dir.path() + d).c_str(), 0700);
        sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
        ASSERT_EQ(
            sweet_test::run({"/usr/bin/xset", "s", "2", "2"}, {{"DISPLAY", x.name()}}, seconds(10)),
            std::optional<int>(0))
            << "xset s 2 2";
    }

    static std::string bin() { return tree_->path() + "/root/usr/bin"; }

    // The command line of the installed autostart entry.
    static std::vector<std::string> autostart_command() {
        std::string entry =
            read_text(tree_->path() + "/root/usr/share/sweetsav/sweetsav-idle.desktop");
        std::vector<std::string> argv;
        std::istringstream lines(entry);
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("Exec=", 0) == 0) {
                std::istringstream words(l.substr(5));
                for (std::string w; words >> w;) argv.push_back(w);
            }
        return argv;
    }

    // The test's own folder of stand-ins comes first on PATH, then the installed programs.
    std::string path() const { return dir.path() + "/bin:" + bin() + ":/usr/bin:/bin"; }

    std::map<std::string, std::string> env() const {
        return {{"DISPLAY", x.name()},
                {"PATH", path()},
                {"XDG_CONFIG_HOME", dir.path() + "/config"},
                {"XDG_RUNTIME_DIR", dir.path() + "/run"},
                {"HOME", dir.path()},
                {"WAYLAND_DISPLAY", ""},
                {"XDG_SESSION_ID", ""},
                // No login manager: the host's could lock or sleep under the test.
                {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus"}};
    }

    std::string on_path(const std::string &name) const {
        std::istringstream dirs(path());
        for (std::string d; std::getline(dirs, d, ':');)
            if (access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
        return name;
    }

    // The autostart entry's command, started as the desktop would.
    std::unique_ptr<Child> start_watcher() {
        std::vector<std::string> argv = autostart_command();
        if (argv.empty()) return nullptr;
        argv[0] = on_path(argv[0]);
        return std::make_unique<Child>(argv, env());
    }

    // The watcher has made itself the server's external screen saver.
    bool registered() {
        XScreenSaverInfo *info = XScreenSaverAllocInfo();
        XScreenSaverQueryInfo(x.dpy(), DefaultRootWindow(x.dpy()), info);
        bool external = info->kind == ScreenSaverExternal;
        XFree(info);
        return external;
    }

    // Waits until the watcher listens, then starts the idle time afresh, as input would.
    steady_clock::time_point watching(Child &watcher) {
        EXPECT_TRUE(sweet_test::wait_until([&] { return registered() || !watcher.running(); },
                                           seconds(10)));
        EXPECT_TRUE(watcher.running()) << watcher.err();
        auto reset = steady_clock::now();
        XResetScreenSaver(x.dpy());
        XSync(x.dpy(), False);
        return reset;
    }

    // While the server's screen saver is on, it lists no window beside its own among the root's
    // children; the saver is known by its process and by its hearts on the screen.
    static pid_t saver_of(Child &watcher) {
        std::string kids = read_text("/proc/" + std::to_string(watcher.pid()) + "/task/" +
                                     std::to_string(watcher.pid()) + "/children");
        std::istringstream in(kids);
        for (pid_t pid; in >> pid;)
            if (read_text("/proc/" + std::to_string(pid) + "/comm") == "sweetsav\n") return pid;
        return 0;
    }
    int heart_pixels() {
        static const std::set<uint32_t> faces = {0xFF0000, 0xFFFF00, 0x00FF00,
                                                 0x00FFFF, 0xFF00FF, 0xFF80FF};
        cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
        if (!shot) return 0;
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x0 = 0; x0 < kWidth; ++x0) n += faces.count(sweet_test::pixel_at(shot, x0, y));
        cairo_surface_destroy(shot);
        return n;
    }
    // The watcher's saver runs and has painted a few hearts (one heart's face alone covers more
    // than a thousand pixels).
    bool saver_comes(Child &watcher, std::chrono::milliseconds within = kComes) {
        return sweet_test::wait_until(
            [&] { return saver_of(watcher) != 0 && heart_pixels() >= 2000; }, within,
            milliseconds(100));
    }
    bool saver_started(Child &watcher, std::chrono::milliseconds within) {
        return sweet_test::wait_until([&] { return saver_of(watcher) != 0; }, within,
                                      milliseconds(20));
    }
    bool saver_goes(Child &watcher) {
        return sweet_test::wait_until([&] { return saver_of(watcher) == 0; }, seconds(5),
                                      milliseconds(20));
    }

    // How many of a grid of points show the picture the screen had.
    double share_of_picture() {
        cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
        if (!shot) return -1;
        int same = 0, all = 0;
        for (int y = 2; y < kHeight; y += 8)
            for (int x0 = 2; x0 < kWidth; x0 += 8) {
                int q = (x0 >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0);
                same += sweet_test::pixel_at(shot, x0, y) == sweet_test::kQuarterColours[q];
                ++all;
            }
        cairo_surface_destroy(shot);
        return static_cast<double>(same) / all;
    }

    static TempDir *tree_;
    static std::optional<int> install_code_;
    static std::string install_err_;
    Xvfb x{kWidth, kHeight};
    TempDir dir;
};
TempDir *Idle::tree_ = nullptr;
std::optional<int> Idle::install_code_;
std::string Idle::install_err_;

TEST_F(Idle, TheEntryStartsTheInstalledSaverAfterTheIdleTimeAKeyEndsItAndTheNextIdleBringsItBack) {
    EXPECT_EQ(autostart_command(), (std::vector<std::string>{"sweetsav-idle", "sweetsav", "/s"}));
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    auto idle_from = watching(*watcher);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(saver_started(*watcher, kComes))
            << "no saver; the watcher said: " << watcher->err();
        EXPECT_GE(steady_clock::now() - idle_from, kIdle - kSlack) << "the saver came too early";
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(saver_of(*watcher)) + "/exe", ec),
                  fs::path(bin() + "/sweetsav"))
            << "not the installed saver";
        ASSERT_TRUE(saver_comes(*watcher)) << "no hearts; the watcher said: " << watcher->err();
        // The server draws no blanking of its own: the hearts are on the screen's picture.
        EXPECT_GT(share_of_picture(), 0.5);
        ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "space"}));
        idle_from = steady_clock::now();
        ASSERT_TRUE(saver_goes(*watcher)) << "a key did not end the saver";
    }
    EXPECT_TRUE(watcher->running()) << watcher->err();
}

TEST_F(Idle, NoSaverWhileAClientHoldsTheScreenSaverSuspendedAndOneSoonAfterItLetsGo) {
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    watching(*watcher);
    XScreenSaverSuspend(x.dpy(), True);
    XResetScreenSaver(x.dpy());
    XSync(x.dpy(), False);
    // Two and a half idle times: long enough for the saver to have come twice over.
    EXPECT_FALSE(saver_started(*watcher, kIdle * 5 / 2))
        << "the saver came while the screen saver was suspended";
    XScreenSaverSuspend(x.dpy(), False);
    XSync(x.dpy(), False);
    EXPECT_TRUE(saver_comes(*watcher)) << "no saver after the suspension ended: " << watcher->err();
}

TEST_F(Idle, ASecondWatcherSaysSoAndEndsAndTheFirstStartsTheSaver) {
    auto first = start_watcher();
    ASSERT_TRUE(first && first->started());
    watching(*first);
    auto second = start_watcher();
    ASSERT_TRUE(second && second->started());
    EXPECT_EQ(second->wait(seconds(10)), std::optional<int>(0));
    EXPECT_NE(second->err().find("another idle watcher already runs"), std::string::npos)
        << "the second watcher said: " << second->err();
    EXPECT_TRUE(saver_comes(*first)) << "no saver; the first watcher said: " << first->err();
    EXPECT_TRUE(first->running()) << first->err();
}

TEST_F(Idle, TheUsersOwnRunningSaverIsNotStartedTwice) {
    // A stand-in that notes each start and runs the installed saver in its place.
    std::string starts = dir.path() + "/starts";
    write_script(dir.path() + "/bin/sweetsav",
                 "echo start >> '" + starts + "'\nexec '" + bin() + "/sweetsav' \"$@\"\n");
    Child own({bin() + "/sweetsav", "/s"}, env());
    ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), own), 0u) << own.err();
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    watching(*watcher);
    ASSERT_TRUE(sweet_test::wait_until([&] { return lines_of(starts).size() == 1; }, kComes))
        << "the watcher did not start the saver: " << watcher->err();
    EXPECT_TRUE(saver_goes(*watcher)) << "a second saver runs beside the user's own";
    EXPECT_TRUE(own.running()) << own.err();
    // The user's own saver ends; the next idle time brings the watcher's.
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "space"}));
    EXPECT_EQ(own.wait(seconds(5)), std::optional<int>(0)) << own.err();
    EXPECT_TRUE(saver_comes(*watcher)) << "no saver after the user's own ended: " << watcher->err();
    EXPECT_EQ(lines_of(starts).size(), 2u);
}

TEST_F(Idle, ASaverThatCannotLockIsReportedAndStartedAgainAfterTheNextIdleTime) {
    // A stand-in for a saver with protection on that could not take the keyboard.
    std::string starts = dir.path() + "/starts";
    write_script(dir.path() + "/bin/sweetsav",
                 "date +%s.%N >> '" + starts +
                     "'\necho 'sweetsav: could not lock the screen' >&2\n"
                     "exit 3\n");
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    watching(*watcher);
    // No input at all: a refused start counts a fresh idle time by itself.
    ASSERT_TRUE(sweet_test::wait_until([&] { return lines_of(starts).size() >= 2; }, kComes * 2))
        << "started " << lines_of(starts).size() << " times; the watcher said: " << watcher->err();
    auto times = lines_of(starts);
    double apart = std::stod(times[1]) - std::stod(times[0]);
    EXPECT_GE(apart, duration<double>(kIdle - kSlack).count())
        << "tried again before a new idle time had passed";
    const std::string &said = watcher->err();
    EXPECT_NE(said.find("sweetsav-idle: the saver could not lock the screen"), std::string::npos)
        << "the watcher said: " << said;
    EXPECT_NE(said.find("sweetsav: could not lock the screen"), std::string::npos)
        << "the saver's own line is passed on: " << said;
    EXPECT_TRUE(watcher->running()) << said;
}

}  // namespace
