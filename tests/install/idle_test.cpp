// The installed autostart entry's command on a private Xvfb with `xset s 2 2`: the saver comes
// after two idle seconds and again after the next ones, never while the screen saver is held
// suspended, once per display and once per user, a saver that could not lock is tried again and
// one that was killed comes back at once; with a stand-in login manager, the session's lock and
// unlock and the coming sleep; with a private session bus, the programs that hold it off there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::TempDir;
using sweet_test::Xvfb;

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
// The idle time of `xset s 2 2`, measured from a clock read before the input or the reset
// reached the server, less a margin for the server's own timer.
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
        mkdir((dir.path() + "/bin").c_str(), 0700);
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
        auto e = dir.env(x.name());
        e.insert(
            {{"PATH", path()},
             {"XDG_SESSION_ID", session_id},
             // The host's login manager never: it could lock or sleep under the test.
             {"DBUS_SYSTEM_BUS_ADDRESS",
              system_bus.empty() ? "unix:path=" + dir.path() + "/no-bus" : system_bus},
             // Nor the host's session bus, whose programs could hold the saver off.
             {"DBUS_SESSION_BUS_ADDRESS",
              session_bus.empty() ? "unix:path=" + dir.path() + "/no-session-bus" : session_bus}});
        return e;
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
    // A child of the process of that name (its comm), or 0.
    static pid_t child_named(pid_t parent, const std::string &name) {
        std::string kids = read_text("/proc/" + std::to_string(parent) + "/task/" +
                                     std::to_string(parent) + "/children");
        std::istringstream in(kids);
        for (pid_t pid; in >> pid;)
            if (read_text("/proc/" + std::to_string(pid) + "/comm") == name + "\n") return pid;
        return 0;
    }
    static pid_t saver_of(Child &watcher) { return child_named(watcher.pid(), "sweetsav"); }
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
    sweet_test::SaverHome dir;
    std::string system_bus, session_id;  // a stand-in login manager's, when a test has one
    std::string session_bus;             // a private session bus, when a test has one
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
        // The run's process became the installed holder of the screen, whose drawing process
        // is the installed saver.
        auto exe = [](pid_t pid) {
            std::error_code ec;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
        };
        pid_t holder = saver_of(*watcher);
        const fs::path guard = fs::path(bin()).parent_path() / "libexec" / "sweetsav-guard";
        sweet_test::wait_until([&] { return exe(holder) == guard; }, seconds(5));  // its exec
        EXPECT_EQ(exe(holder), guard) << "not the installed holder";
        pid_t drawer = 0;
        sweet_test::wait_until([&] { return (drawer = child_named(holder, "sweetsav")) != 0; },
                               seconds(5));
        EXPECT_EQ(exe(drawer), fs::path(bin() + "/sweetsav")) << "not the installed saver";
        ASSERT_TRUE(saver_comes(*watcher)) << "no hearts; the watcher said: " << watcher->err();
        // The server draws no blanking of its own: the hearts are on the screen's picture.
        EXPECT_GT(share_of_picture(), 0.5);
        idle_from = steady_clock::now();  // no later than the key reaches the server
        ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "space"}));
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
    // Twice the idle time: the saver would have come once with room to spare.
    EXPECT_FALSE(saver_started(*watcher, kIdle * 2))
        << "the saver came while the screen saver was suspended";
    XScreenSaverSuspend(x.dpy(), False);
    XSync(x.dpy(), False);
    EXPECT_TRUE(saver_comes(*watcher)) << "no saver after the suspension ended: " << watcher->err();
}

// The second one fails, with an exit code of its own, so that a service manager tries it again.
TEST_F(Idle, ASecondWatcherSaysSoAndFailsAndTheFirstStartsTheSaver) {
    auto first = start_watcher();
    ASSERT_TRUE(first && first->started());
    watching(*first);
    auto second = start_watcher();
    ASSERT_TRUE(second && second->started());
    EXPECT_EQ(second->wait(seconds(10)), std::optional<int>(3));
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

// A saver killed by a signal did not end through its password: the next one comes at once, with
// no input and no new idle time. One that is killed again and again is left until the next idle
// time after the fifth death within a minute.
TEST_F(Idle, ASaverKilledByASignalIsStartedAgainAtOnceUntilItDiesTooOften) {
    std::string starts = dir.path() + "/starts";
    write_script(dir.path() + "/bin/sweetsav", "date +%s.%N >> '" + starts + "'\nkill -KILL $$\n");
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    watching(*watcher);
    ASSERT_TRUE(sweet_test::wait_until([&] { return lines_of(starts).size() >= 6; }, kComes * 2))
        << "started " << lines_of(starts).size() << " times; the watcher said: " << watcher->err();
    auto times = lines_of(starts);
    double quick = duration<double>(kIdle - kSlack).count();
    for (size_t i = 1; i < 5; ++i)
        EXPECT_LT(std::stod(times[i]) - std::stod(times[i - 1]), quick)
            << "start " << i + 1 << " waited for an idle time";
    EXPECT_GE(std::stod(times[5]) - std::stod(times[4]), quick)
        << "the sixth start did not wait for the next idle time";
    EXPECT_NE(watcher->err().find("the saver was killed 5 times within a minute"),
              std::string::npos)
        << watcher->err();
    EXPECT_TRUE(watcher->running()) << watcher->err();
}

TEST_F(Idle, AProtectedSaverThatIsKilledComesBackAtOnce) {
    std::ofstream(dir.path() + "/config/sweetsav/control.ini")
        << "[ScreenSaver.Sweetsav]\nPWProtected=1\n[ScreenSaver]\nPassword=\n";
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    watching(*watcher);
    ASSERT_TRUE(saver_comes(*watcher)) << "no saver; the watcher said: " << watcher->err();
    pid_t first = saver_of(*watcher);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    // No input follows, so no idle time can start another one: only the watcher's restart.
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            pid_t now = saver_of(*watcher);
            return now != 0 && now != first;
        },
        kComes))
        << "no new saver after the first was killed: " << watcher->err();
    EXPECT_TRUE(saver_comes(*watcher)) << watcher->err();
    EXPECT_TRUE(watcher->running()) << watcher->err();
}

TEST_F(Idle, WithProtectionOnTheSaverRefusedByAHeldKeyboardIsTriedAgainAndLocksOnceItIsFree) {
    std::ofstream(dir.path() + "/config/sweetsav/control.ini")
        << "[ScreenSaver.Sweetsav]\nPWProtected=1\n[ScreenSaver]\nPassword=\n";
    // Another program holds the keyboard, as an open menu would.
    Display *other = XOpenDisplay(x.name().c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime),
              GrabSuccess);
    XSync(other, False);
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    watching(*watcher);
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            return watcher->err().find("sweetsav-idle: the saver could not lock the screen") !=
                   std::string::npos;
        },
        kComes))
        << "the watcher said: " << watcher->err();
    EXPECT_EQ(heart_pixels(), 0) << "hearts on a screen that was not locked";
    XCloseDisplay(other);  // the keyboard is free again
    EXPECT_TRUE(saver_comes(*watcher)) << "no saver at the next idle time: " << watcher->err();
}

// A login manager of our own on a private bus: it names the session, hands out sleep delay
// locks (pipes, so that the test sees when the last holder lets go), and sends Lock, Unlock
// and PrepareForSleep when told to.
class FakeLogind {
  public:
    explicit FakeLogind(const std::string &dir)
        : address_("unix:path=" + dir + "/system-bus"),
          daemon_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                   "--address=" + address_},
                  {}) {
        sweet_test::wait_until([&] { return access((dir + "/system-bus").c_str(), F_OK) == 0; },
                               seconds(10));
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address_.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0 ||
            sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", kVtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0)
            return;
        ok_ = true;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeLogind() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        sd_bus_flush_close_unref(bus_);
        for (int fd : locks_) close(fd);
    }
    bool ok() const { return ok_; }
    const std::string &address() const { return address_; }

    enum Signal { kLock = 1, kUnlock = 2, kSleep = 4, kWake = 8 };
    void send(Signal s) { pending_ |= s; }

    // Sleep delay locks handed out, and how many of them someone still holds.
    size_t locks_given() {
        std::lock_guard<std::mutex> g(mutex_);
        return locks_.size();
    }
    size_t locks_held() {
        std::lock_guard<std::mutex> g(mutex_);
        size_t n = 0;
        for (int fd : locks_) {
            pollfd p{fd, POLLIN, 0};
            n += poll(&p, 1, 0) == 0;  // no hang-up yet: a write end is still open
        }
        return n;
    }

  private:
    static int get_session(sd_bus_message *m, void *, sd_bus_error *) {
        const char *id = nullptr;
        char *path = nullptr;
        if (sd_bus_message_read(m, "s", &id) < 0 ||
            sd_bus_path_encode("/org/freedesktop/login1/session", id, &path) < 0)
            return -EINVAL;
        int r = sd_bus_reply_method_return(m, "o", path);
        free(path);
        return r;
    }
    static int inhibit(sd_bus_message *m, void *self, sd_bus_error *) {
        const char *what, *who, *why, *mode;
        int p[2];
        if (sd_bus_message_read(m, "ssss", &what, &who, &why, &mode) < 0 ||
            pipe2(p, O_CLOEXEC) != 0)
            return -EINVAL;
        int r = sd_bus_reply_method_return(m, "h", p[1]);
        close(p[1]);
        auto *me = static_cast<FakeLogind *>(self);
        std::lock_guard<std::mutex> g(me->mutex_);
        me->locks_.push_back(p[0]);
        return r;
    }
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSession", "s", "o", get_session, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};

    void serve() {
        const char *session = "/org/freedesktop/login1/session/_37";  // session "7"
        while (!stop_) {
            while (sd_bus_process(bus_, nullptr) > 0) {}
            int s = pending_.exchange(0);
            if (s & kLock)
                sd_bus_emit_signal(bus_, session, "org.freedesktop.login1.Session", "Lock", "");
            if (s & kUnlock)
                sd_bus_emit_signal(bus_, session, "org.freedesktop.login1.Session", "Unlock", "");
            if (s & (kSleep | kWake))
                sd_bus_emit_signal(bus_, "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                   (s & kSleep) ? 1 : 0);
            sd_bus_flush(bus_);
            sd_bus_wait(bus_, 20000);
        }
    }

    std::string address_;
    Child daemon_;
    sd_bus *bus_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> pending_{0};
    std::mutex mutex_;
    std::vector<int> locks_;
    std::thread thread_;
};

class Logind : public Idle {
  protected:
    void SetUp() override {
        Idle::SetUp();
        if (HasFatalFailure()) return;
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(logind.ok()) << "the stand-in login manager did not start";
        system_bus = logind.address();
        session_id = "7";
    }
    // The watcher listens to the login manager once it has taken its sleep delay lock.
    void listening(Child &watcher) {
        watching(watcher);
        EXPECT_TRUE(sweet_test::wait_until(
            [&] { return logind.locks_held() == 1 || !watcher.running(); }, seconds(10)))
            << watcher.err();
    }
    FakeLogind logind{dir.path()};
};

TEST_F(Logind, LockingTheSessionStartsTheSaverAtOnceAndUnlockingItEndsIt) {
    XSetScreenSaver(x.dpy(), 600, 600, DefaultBlanking, DefaultExposures);  // no idle start
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    listening(*watcher);
    logind.send(FakeLogind::kLock);
    ASSERT_TRUE(saver_comes(*watcher, seconds(10))) << "no saver at lock: " << watcher->err();
    logind.send(FakeLogind::kUnlock);
    EXPECT_TRUE(saver_goes(*watcher)) << "the saver still runs after the unlock";
    EXPECT_TRUE(watcher->running()) << watcher->err();
}

// The saver the watcher ends itself at the unlock is not started again, even when the signal is
// what ends it.
TEST_F(Logind, TheSaverEndedAtTheUnlockIsNotStartedAgain) {
    std::string starts = dir.path() + "/starts";
    write_script(dir.path() + "/bin/sweetsav", "echo start >> '" + starts + "'\nexec sleep 60\n");
    XSetScreenSaver(x.dpy(), 600, 600, DefaultBlanking, DefaultExposures);
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    listening(*watcher);
    logind.send(FakeLogind::kLock);
    ASSERT_TRUE(sweet_test::wait_until([&] { return lines_of(starts).size() == 1; }, seconds(10)))
        << watcher->err();
    logind.send(FakeLogind::kUnlock);
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return watcher->err().find("ended by signal") != std::string::npos; }, seconds(10)))
        << "the saver was not ended at the unlock: " << watcher->err();
    std::this_thread::sleep_for(seconds(1));
    EXPECT_EQ(lines_of(starts).size(), 1u) << "started again: " << watcher->err();
    EXPECT_TRUE(watcher->running()) << watcher->err();
}

TEST_F(Logind, SleepWaitsUntilTheSaverHasHadTimeToLock) {
    XSetScreenSaver(x.dpy(), 600, 600, DefaultBlanking, DefaultExposures);
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    listening(*watcher);
    logind.send(FakeLogind::kSleep);
    ASSERT_TRUE(saver_started(*watcher, seconds(10))) << watcher->err();
    auto started = steady_clock::now();
    ASSERT_TRUE(sweet_test::wait_until([&] { return logind.locks_held() == 0; }, seconds(10)))
        << "the watcher kept holding the sleep back";
    EXPECT_GE(steady_clock::now() - started, milliseconds(1500)) << "let the sleep go too soon";
    EXPECT_NE(saver_of(*watcher), 0) << "the saver ended";
    // Awake again, the watcher holds the next sleep back too.
    logind.send(FakeLogind::kWake);
    EXPECT_TRUE(sweet_test::wait_until([&] { return logind.locks_held() == 1; }, seconds(10)));
    EXPECT_EQ(logind.locks_given(), 2u);
}

TEST_F(Logind, ASaverThatCannotLockBeforeSleepIsSaidSoAndTriedAgainAtTheNextIdleTime) {
    std::string starts = dir.path() + "/starts";
    write_script(dir.path() + "/bin/sweetsav", "echo start >> '" + starts + "'\nexit 3\n");
    XSetScreenSaver(x.dpy(), 600, 600, DefaultBlanking, DefaultExposures);
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    listening(*watcher);
    logind.send(FakeLogind::kSleep);
    ASSERT_TRUE(sweet_test::wait_until([&] { return logind.locks_held() == 0; }, seconds(10)));
    EXPECT_EQ(lines_of(starts).size(), 1u);
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return watcher->err().find("could not lock") != std::string::npos; }, seconds(5)))
        << "the watcher said: " << watcher->err();
    // The screen is not taken for locked: the next idle time starts the saver again.
    XSetScreenSaver(x.dpy(), 2, 2, DefaultBlanking, DefaultExposures);
    XResetScreenSaver(x.dpy());
    XSync(x.dpy(), False);
    EXPECT_TRUE(sweet_test::wait_until([&] { return lines_of(starts).size() >= 2; }, kComes))
        << "the watcher said: " << watcher->err();
}

// A private session bus, and the test's own connection to it: the player that holds the saver
// off, or the program that had the screen saver's name first.
class SessionBus : public Idle {
  protected:
    static constexpr const char *kName = "org.freedesktop.ScreenSaver";

    void SetUp() override {
        Idle::SetUp();
        if (HasFatalFailure()) return;
        for (const char *tool : {"/usr/bin/dbus-daemon", "/usr/bin/gdbus"})
            if (access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
        std::string socket = dir.path() + "/session-bus";
        session_bus = "unix:path=" + socket;
        daemon_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=" + session_bus},
            std::map<std::string, std::string>{});
        ASSERT_TRUE(
            sweet_test::wait_until([&] { return access(socket.c_str(), F_OK) == 0; }, seconds(10)))
            << "the session bus did not start";
        player_ = connect();
        ASSERT_NE(player_, nullptr);
    }
    void TearDown() override {
        for (sd_bus *b : connections_) sd_bus_flush_close_unref(b);
    }

    sd_bus *connect() {
        sd_bus *b = nullptr;
        if (sd_bus_new(&b) < 0) return nullptr;
        if (sd_bus_set_address(b, session_bus.c_str()) < 0 || sd_bus_set_bus_client(b, 1) < 0 ||
            sd_bus_start(b) < 0) {
            sd_bus_unref(b);
            return nullptr;
        }
        connections_.push_back(b);
        return b;
    }

    // The unique name that owns the screen saver's name, or "" when nobody does.
    std::string owner() {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message *reply = nullptr;
        const char *name = nullptr;
        std::string result;
        if (sd_bus_call_method(player_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s",
                               kName) >= 0 &&
            sd_bus_message_read(reply, "s", &name) >= 0)
            result = name;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return result;
    }
    bool owned_by_someone_else(sd_bus *than) {
        const char *me = nullptr;
        sd_bus_get_unique_name(than, &me);
        std::string o = owner();
        return !o.empty() && o != me;
    }

    // Inhibit or UnInhibit on the connection; the cookie (Inhibit), 1 (UnInhibit) or 0 when the
    // call was refused.
    uint32_t inhibit(sd_bus *b, const char *path = "/org/freedesktop/ScreenSaver") {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message *reply = nullptr;
        uint32_t cookie = 0;
        if (sd_bus_call_method(b, kName, path, kName, "Inhibit", &error, &reply, "ss",
                               "a test player", "playing") >= 0)
            sd_bus_message_read(reply, "u", &cookie);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return cookie;
    }
    bool uninhibit(sd_bus *b, uint32_t cookie) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = sd_bus_call_method(b, kName, "/org/freedesktop/ScreenSaver", kName, "UnInhibit",
                                   &error, nullptr, "u", cookie);
        sd_bus_error_free(&error);
        return r >= 0;
    }

    // gdbus call on the session bus, as a program that leaves the bus right after; its output.
    std::optional<std::string> gdbus(const std::string &path, const std::string &method,
                                     std::vector<std::string> args) {
        std::string out = dir.path() + "/gdbus.out";
        std::string command = "exec /usr/bin/gdbus call --session --dest " + std::string(kName) +
                              " --object-path " + path + " --method " + kName + "." + method;
        for (auto &a : args) command += " '" + a + "'";
        auto code = sweet_test::run({"/bin/sh", "-c", command + " >'" + out + "'"},
                                    {{"DBUS_SESSION_BUS_ADDRESS", session_bus}}, seconds(10));
        if (code != std::optional<int>(0)) return std::nullopt;
        return read_text(out);
    }

    // The watcher serves the name; the idle time starts afresh.
    void serving(Child &watcher) {
        watching(watcher);
        EXPECT_TRUE(sweet_test::wait_until(
            [&] { return owned_by_someone_else(player_) || !watcher.running(); }, seconds(10)))
            << "the watcher did not take " << kName << ": " << watcher.err();
        XResetScreenSaver(x.dpy());
        XSync(x.dpy(), False);
    }

    std::unique_ptr<Child> daemon_;
    std::vector<sd_bus *> connections_;
    sd_bus *player_ = nullptr;
};

TEST_F(SessionBus, AnInhibitionHoldsTheSaverOffUntilItsCallerGivesItBack) {
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    serving(*watcher);
    uint32_t cookie = inhibit(player_);
    ASSERT_NE(cookie, 0u) << "Inhibit was not answered: " << watcher->err();
    // Another program cannot give the player's cookie back.
    EXPECT_EQ(gdbus("/org/freedesktop/ScreenSaver", "UnInhibit", {std::to_string(cookie)}),
              std::nullopt)
        << "UnInhibit of another caller's cookie was taken";
    // Twice the idle time: the saver would have come once with room to spare.
    EXPECT_FALSE(saver_started(*watcher, kIdle * 2)) << "the saver came while it was inhibited";
    EXPECT_TRUE(uninhibit(player_, cookie));
    EXPECT_FALSE(uninhibit(player_, cookie)) << "the same cookie was given back twice";
    EXPECT_TRUE(saver_comes(*watcher)) << "no saver after UnInhibit: " << watcher->err();
}

TEST_F(SessionBus, ACallerThatLeavesTheBusGivesItsInhibitionsBack) {
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    serving(*watcher);
    // Two cookies of one caller, one on each of the two paths; then the caller goes.
    sd_bus *player = connect();
    ASSERT_NE(player, nullptr);
    uint32_t a = inhibit(player), b = inhibit(player, "/ScreenSaver");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // gdbus takes one too, and leaves the bus as soon as it has its answer.
    auto said = gdbus("/ScreenSaver", "Inhibit", {"gdbus", "testing"});
    ASSERT_TRUE(said.has_value()) << watcher->err();
    EXPECT_EQ(said->rfind("(uint32 ", 0), 0u) << *said;
    EXPECT_FALSE(saver_started(*watcher, kIdle * 2)) << "the saver came while it was inhibited";
    std::erase(connections_, player);
    sd_bus_flush_close_unref(player);
    EXPECT_TRUE(saver_comes(*watcher)) << "no saver after the caller left: " << watcher->err();
}

TEST_F(SessionBus, TheNameIsTakenOnlyOnceItIsFreeAndLetGoOnExit) {
    // Another program had the name first: it keeps it while it runs.
    ASSERT_GE(sd_bus_request_name(player_, kName, 0), 0);
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    watching(*watcher);
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return watcher->err().find(kName) != std::string::npos; }, seconds(10)))
        << watcher->err();
    const char *me = nullptr;
    sd_bus_get_unique_name(player_, &me);
    EXPECT_EQ(owner(), me);
    // It lets go: the watcher has the name, and answers.
    ASSERT_GE(sd_bus_release_name(player_, kName), 0);
    EXPECT_TRUE(sweet_test::wait_until([&] { return owned_by_someone_else(player_); }, seconds(10)))
        << watcher->err();
    sd_bus *player = connect();
    uint32_t cookie = inhibit(player);
    EXPECT_NE(cookie, 0u);
    EXPECT_TRUE(uninhibit(player, cookie));
    // The watcher ends and gives the name back.
    watcher->signal(SIGTERM);
    EXPECT_EQ(watcher->wait(seconds(10)), std::optional<int>(0)) << watcher->err();
    EXPECT_EQ(owner(), "");
}

// The session bus ends under a held inhibition: its callers are gone with it, so the saver comes
// again after the idle time; the watcher says so and does not spin on the dead connection.
TEST_F(SessionBus, WhenTheBusGoesTheInhibitionsGoWithItAndTheWatcherWorksOn) {
    auto watcher = start_watcher();
    ASSERT_TRUE(watcher && watcher->started());
    serving(*watcher);
    ASSERT_NE(inhibit(player_), 0u) << watcher->err();
    double cpu_before = sweet_test::cpu_seconds(watcher->pid());
    daemon_->signal(SIGTERM);
    EXPECT_TRUE(daemon_->wait(seconds(10)).has_value());
    EXPECT_TRUE(sweet_test::wait_until(
        [&] { return watcher->err().find("lost the session bus") != std::string::npos; },
        seconds(10)))
        << watcher->err();
    EXPECT_TRUE(saver_comes(*watcher)) << "no saver after the bus went: " << watcher->err();
    // A second and more of waiting: a watcher polling a closed connection would use all of it.
    EXPECT_LT(sweet_test::cpu_seconds(watcher->pid()) - cpu_before, 0.5);
    EXPECT_TRUE(watcher->running()) << watcher->err();
}

}  // namespace
