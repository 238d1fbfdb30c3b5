// The idle watcher in a Wayland session, on Debian 12's sway (org_kde_kwin_idle) and on Debian
// 13's from the chroot of scripts/trixie-chroot.sh (ext_idle_notifier_v1), with --delay 2 and a
// stand-in saver that notes each start: it comes after two idle seconds and not before, again
// after it has ended and the seat has been idle again, later for keys typed meanwhile, and never
// while a program holds it off on the session bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/sway.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using namespace sweet_test;

// --delay 2, less a margin for the compositor's timer and the clocks read around it.
constexpr double kIdle = 2.0;
constexpr double kSlack = 0.4;
// The stand-in's run before it ends by itself.
constexpr double kRun = 1.0;

std::string trixie_root() {
    const char *dir = std::getenv("SWEETSAV_TRIXIE_DIR");
    return dir && *dir ? dir : "/var/cache/sweetsav/trixie";
}

double wall_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

struct Compositor {
    const char *name;
    bool chroot;  // Debian 13's sway from the chroot, else this system's
};
void PrintTo(const Compositor &c, std::ostream *os) { *os << c.name; }

class WaylandIdle : public ::testing::TestWithParam<Compositor> {
  protected:
    void SetUp() override {
        std::string root;
        if (GetParam().chroot) {
            if (getuid() != 0) GTEST_SKIP() << "entering the chroot needs root";
            if (access((trixie_root() + "/usr/bin/sway").c_str(), X_OK) != 0)
                GTEST_SKIP() << "no Debian 13 chroot with sway at " << trixie_root()
                             << " (scripts/trixie-chroot.sh builds it)";
            root = trixie_root();
        }
        sway = std::make_unique<Sway>("output HEADLESS-1 resolution 640x480", root);
        ASSERT_TRUE(sway->ok()) << sway->error();
        mkdir((home.path() + "/run").c_str(), 0700);
        starts = home.path() + "/starts";
        // Notes the time of each start, runs a second and ends, as a saver ended by the user.
        saver = home.path() + "/saver";
        std::ofstream(saver) << "#!/bin/sh\ndate +%s.%N >> '" << starts << "'\nsleep " << kRun
                             << "\n";
        chmod(saver.c_str(), 0755);
    }

    std::map<std::string, std::string> env() const {
        return {
            {"WAYLAND_DISPLAY", sway->socket()},
            {"DISPLAY", ""},
            {"HOME", home.path()},
            {"XDG_RUNTIME_DIR", home.path() + "/run"},
            // Neither the host's login manager nor its session bus.
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus"},
            {"DBUS_SESSION_BUS_ADDRESS",
             session_bus.empty() ? "unix:path=" + home.path() + "/no-session-bus" : session_bus}};
    }

    // The watcher, started now; the wall-clock time just before.
    double start_watcher() {
        double t = wall_now();
        watcher = std::make_unique<Child>(
            std::vector<std::string>{build_path("tools/idle/sweetsav-idle"), "--delay", "2", saver},
            env());
        EXPECT_TRUE(watcher->started());
        return t;
    }

    std::vector<double> start_times() const {
        std::vector<double> out;
        std::ifstream in(starts);
        for (double t; in >> t;) out.push_back(t);
        return out;
    }

    // Waits until the stand-in has been started n times, at most `within`.
    bool started(size_t n, std::chrono::milliseconds within) {
        return wait_until([&] { return start_times().size() >= n || !watcher->running(); }, within,
                          50ms) &&
               start_times().size() >= n;
    }

    std::unique_ptr<Sway> sway;
    TempDir home;
    std::string starts, saver, session_bus;
    std::unique_ptr<Child> watcher;
};

TEST_P(WaylandIdle, TheSaverComesAfterTheIdleTimeAndAgainAfterTheNextOne) {
    double t0 = start_watcher();
    ASSERT_TRUE(started(1, 10s)) << "no saver within 10 s: " << watcher->err();
    double first = start_times()[0];
    EXPECT_GE(first - t0, kIdle - kSlack) << "the saver came before the idle time";
    // It ran a second and ended; the seat stayed idle, and the next idle time counts from its end.
    ASSERT_TRUE(started(2, 10s)) << "no second saver: " << watcher->err();
    double second = start_times()[1];
    EXPECT_GE(second - first, kRun + kIdle - kSlack) << "the second saver came too soon";
    // Told to end, it lets the compositor go and ends with 0.
    ASSERT_TRUE(watcher->running()) << watcher->err();
    watcher->signal(SIGTERM);
    EXPECT_EQ(watcher->wait(5s), std::optional<int>(0)) << watcher->err();
    // The saver it leaves running (as it should) goes with the watcher's process group.
    kill(-watcher->pid(), SIGKILL);
}

TEST_P(WaylandIdle, KeysTypedBeforeTheIdleTimeHoldTheSaverOff) {
    double t0 = start_watcher();
    // Keys half a second in, well before the idle time even on a loaded machine: a saver
    // before two idle seconds after them is too early.
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(started(1, 0ms)) << "a saver came within half a second";
    double typed = wall_now();
    ASSERT_TRUE(sway->wtype({"-s", "100", "a"}));
    ASSERT_TRUE(started(1, 10s)) << "no saver within 10 s after the keys: " << watcher->err();
    double first = start_times()[0];
    // wtype waits 100 ms before the key.
    EXPECT_GE(first - typed, kIdle + 0.1 - kSlack)
        << "the saver came " << first - t0 << " s after the start, not two seconds after the keys";
}

TEST_P(WaylandIdle, AnInhibitionOnTheSessionBusHoldsTheSaverOffUntilItIsGivenBack) {
    TempDir bus_dir;
    std::string sock = bus_dir.path() + "/bus";
    Child bus({"/usr/bin/dbus-daemon", "--session", "--address=unix:path=" + sock, "--nofork"}, {});
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(wait_until([&] { return access(sock.c_str(), F_OK) == 0; }, 5s));
    session_bus = "unix:path=" + sock;
    double t0 = start_watcher();
    // A program of the session holds the saver off as soon as the watcher answers the name.
    sd_bus *b = nullptr;
    ASSERT_GE(sd_bus_new(&b), 0);
    sd_bus_set_address(b, session_bus.c_str());
    sd_bus_set_bus_client(b, 1);
    ASSERT_GE(sd_bus_start(b), 0);
    uint32_t cookie = 0;
    wait_until(
        [&] {
            sd_bus_message *reply = nullptr;
            if (sd_bus_call_method(b, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                   "org.freedesktop.ScreenSaver", "Inhibit", nullptr, &reply, "ss",
                                   "test", "holding") >= 0)
                sd_bus_message_read(reply, "u", &cookie);
            sd_bus_message_unref(reply);
            return cookie != 0;
        },
        1500ms, 20ms);
    ASSERT_NE(cookie, 0u) << "Inhibit was not answered within 1.5 s: " << watcher->err();
    std::this_thread::sleep_for(4s);
    EXPECT_TRUE(start_times().empty()) << "a saver came while the inhibition was held";
    double released = wall_now();
    EXPECT_GE(sd_bus_call_method(b, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                 "org.freedesktop.ScreenSaver", "UnInhibit", nullptr, nullptr, "u",
                                 cookie),
              0);
    sd_bus_flush_close_unref(b);
    ASSERT_TRUE(started(1, 10s)) << "no saver after the inhibition was given back: "
                                 << watcher->err();
    EXPECT_GE(start_times()[0] - released, kIdle - kSlack)
        << "the saver came " << start_times()[0] - t0 << " s after the start, too soon after "
        << "the inhibition was given back";
    watcher.reset();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandIdle,
                         ::testing::Values(Compositor{"Sway17", false},
                                           Compositor{"Sway110", true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
