// The Xvfb figures of docs/performance.md: CPU of the saver, of two xscreensaver modules and of the
// server, bytes and pixels per tick, peak memory, start-up. Run by scripts/perf-report.sh.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "host/skeleton.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/window_internal.h"
#include "settings/settings.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono;

constexpr double kTickSeconds = 0.050;                // the default interval
constexpr double kCycleSeconds = 302 * kTickSeconds;  // 51 wipe ticks, then 251 candy ticks
constexpr double kWipeSeconds = 51 * kTickSeconds;
constexpr double kMargin = 0.25;  // kept away from the phase changes

// SWEETSAV_BENCH_SECONDS sets the length of a measurement.
double measure_seconds() {
    const char *s = std::getenv("SWEETSAV_BENCH_SECONDS");
    return s && std::atof(s) > 0 ? std::atof(s) : 30.0;
}

// A number field of /proc/<pid>/<file> ("wchar:" of io, "VmHWM:" of status in KiB).
int64_t proc_field(pid_t pid, const char *file, const std::string &key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
    return -1;
}

// Run time by the scheduler's own account (/proc/<pid>/schedstat, in nanoseconds), in seconds:
// exact, where utime + stime of /proc/<pid>/stat come in 10 ms steps.
double run_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return static_cast<double>(ns) / 1e9;
}

struct Sample {
    double t, client, server;         // schedstat
    double client_stat, server_stat;  // utime + stime
};

// One program on the server: started, given a second to settle, then sampled every 50 ms.
struct Run {
    std::vector<Sample> samples;
    double start_s = 0;   // when its window appeared, on the samples' clock (savers only)
    int64_t written = 0;  // bytes written to the X connection while sampled
    int64_t peak_kib = 0;
    double first_frame_s = -1;
    std::string error;
};

Run run_on(sweet_test::Xvfb &x, const std::vector<std::string> &argv,
           const std::map<std::string, std::string> &env, bool saver, double length) {
    Run r;
    auto t0 = steady_clock::now();
    auto since = [&] { return duration<double>(steady_clock::now() - t0).count(); };
    sweet_test::Child c(argv, env);
    if (!c.started()) {
        r.error = "cannot start " + argv[0];
        return r;
    }
    if (saver) {
        if (!sweet_test::wait_until(
                [&] {
                    return !sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass")
                                .empty();
                },
                seconds(10), milliseconds(2))) {
            r.error = "the saver did not start: " + c.err();
            return r;
        }
        r.start_s = since();
        r.first_frame_s = r.start_s;
    }
    std::this_thread::sleep_for(milliseconds(saver ? 0 : 1000));
    int64_t w0 = proc_field(c.pid(), "io", "wchar:");
    auto end = since() + length;
    while (since() < end && c.running()) {
        r.samples.push_back({since(), run_seconds(c.pid()), run_seconds(x.pid()),
                             sweet_test::cpu_seconds(c.pid()), sweet_test::cpu_seconds(x.pid())});
        std::this_thread::sleep_for(milliseconds(50));
    }
    r.written = proc_field(c.pid(), "io", "wchar:") - w0;
    r.peak_kib = proc_field(c.pid(), "status", "VmHWM:");
    if (!c.running()) r.error = argv[0] + " ended early: " + c.err();
    c.signal(SIGTERM);
    c.wait(seconds(5));
    return r;
}

// CPU seconds per second of client and server over the samples whose interval lies in `keep`.
struct Cost {
    double client = 0, server = 0, seconds = 0;
    double client_stat = 0, server_stat = 0;
};
template <class Keep>
Cost cost_of(const Run &r, Keep keep) {
    Cost c;
    double client = 0, server = 0, client_stat = 0, server_stat = 0;
    for (size_t i = 1; i < r.samples.size(); ++i) {
        const Sample &a = r.samples[i - 1], &b = r.samples[i];
        if (!keep(a.t - r.start_s, b.t - r.start_s)) continue;
        client += b.client - a.client;
        server += b.server - a.server;
        client_stat += b.client_stat - a.client_stat;
        server_stat += b.server_stat - a.server_stat;
        c.seconds += b.t - a.t;
    }
    if (c.seconds > 0) {
        c.client = client / c.seconds, c.server = server / c.seconds;
        c.client_stat = client_stat / c.seconds, c.server_stat = server_stat / c.seconds;
    }
    return c;
}

// Where in the wipe-and-candy cycle an interval lies; the first tick comes one interval after the
// window appears.
bool in_wipe(double a, double b) {
    double s = std::fmod(a - kTickSeconds, kCycleSeconds), e = s + (b - a);
    return a > kTickSeconds && s > kMargin && e < kWipeSeconds - kMargin;
}
bool in_candy(double a, double b) {
    double s = std::fmod(a - kTickSeconds, kCycleSeconds), e = s + (b - a);
    return a > 1.0 && s > kWipeSeconds + kMargin && e < kCycleSeconds - kMargin;
}

// One server of each size for the whole run: the saver and the modules are measured on the same
// one, so that a busy machine weighs on them alike.
sweet_test::Xvfb &server(int w, int h) {
    static std::map<std::pair<int, int>, std::unique_ptr<sweet_test::Xvfb>> servers;
    auto &s = servers[{w, h}];
    if (!s) s = std::make_unique<sweet_test::Xvfb>(w, h);
    return *s;
}

class Home {
  public:
    Home() {
        mkdir((dir.path() + "/config").c_str(), 0700);
        mkdir((dir.path() + "/config/sweetsav").c_str(), 0700);
        mkdir((dir.path() + "/run").c_str(), 0700);
    }
    std::map<std::string, std::string> env(const sweet_test::Xvfb &x,
                                           const std::string &settings) const {
        std::ofstream(dir.path() + "/config/sweetsav/control.ini") << "[ScreenSaver.Sweetsav]\n"
                                                                   << settings;
        return {{"DISPLAY", x.name()},
                {"XDG_CONFIG_HOME", dir.path() + "/config"},
                {"XDG_RUNTIME_DIR", dir.path() + "/run"},
                {"HOME", dir.path()},
                {"WAYLAND_DISPLAY", ""}};
    }

  private:
    sweet_test::TempDir dir;
};

void report(benchmark::State &state, const Run &r, const Cost &c, double ticks_per_s) {
    state.counters["client_cpu_ms_per_s"] = c.client * 1000;
    state.counters["xserver_cpu_ms_per_s"] = c.server * 1000;
    state.counters["total_cpu_ms_per_s"] = (c.client + c.server) * 1000;
    state.counters["client_stat_ms_per_s"] = c.client_stat * 1000;
    state.counters["xserver_stat_ms_per_s"] = c.server_stat * 1000;
    // Per tick of 50 ms: ms/s times 50 is microseconds a tick.
    state.counters["client_us_per_tick"] = c.client * 1000 * 1000 * kTickSeconds;
    state.counters["xserver_us_per_tick"] = c.server * 1000 * 1000 * kTickSeconds;
    state.counters["measured_s"] = c.seconds;
    if (ticks_per_s > 0 && !r.samples.empty()) {
        double dt = r.samples.back().t - r.samples.front().t;
        state.counters["socket_bytes_per_tick"] =
            dt > 0 ? static_cast<double>(r.written) / (dt * ticks_per_s) : 0;
    }
    if (r.peak_kib > 0) state.counters["peak_rss_mib"] = static_cast<double>(r.peak_kib) / 1024;
    state.SetIterationTime(std::max(c.seconds, 1e-3));
}

// The saver at the default interval on a server of the given size. Phase 0 is a run without
// the wipe (candy only); 1 and 2 are the wipe and the candy phases of a run with the wipe on.
void Saver(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    int phase = static_cast<int>(state.range(2));
    for (auto _ : state) {
        sweet_test::Xvfb &x = server(w, h);
        if (!x.ok()) return state.SkipWithError(x.error().c_str());
        sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), w, h);
        Home home;
        // A wipe run lasts whole cycles, so that both phases are seen more than once; its wipe
        // and candy phases come from the same run (each wipe's growth is random, seeded by the
        // clock, so two runs differ).
        static std::map<std::pair<int, int>, Run> wipe_runs;
        double secs = phase == 0 ? measure_seconds()
                                 : std::max(3.0, std::ceil(measure_seconds() / kCycleSeconds)) *
                                       kCycleSeconds;
        auto kept = wipe_runs.find({w, h});
        Run r = phase != 0 && kept != wipe_runs.end()
                    ? kept->second
                    : run_on(x, {sweet_test::build_path("sweetsav"), "/s"},
                             home.env(x, phase ? "DoBlackHeart=1\n" : ""), true, secs);
        if (phase != 0) wipe_runs[{w, h}] = r;
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        Cost c = phase == 0   ? cost_of(r, [](double a, double) { return a > 1.0; })
                 : phase == 1 ? cost_of(r, in_wipe)
                              : cost_of(r, in_candy);
        report(state, r, c, phase == 0 ? 1 / kTickSeconds : 0);
        state.counters["first_frame_ms"] = r.first_frame_s * 1000;
        state.counters["framebuffer_mib"] = static_cast<double>(w) * h * 4 / (1 << 20);
    }
}

// A module of xscreensaver on the root window at the saver's pace (50 ms between frames).
void Module(benchmark::State &state, const char *name) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) {
        sweet_test::Xvfb &x = server(w, h);
        if (!x.ok()) return state.SkipWithError(x.error().c_str());
        std::string path = std::string("/usr/libexec/xscreensaver/") + name;
        if (access(path.c_str(), X_OK) != 0)
            return state.SkipWithError((path + " is not installed").c_str());
        Run r = run_on(x, {path, "-root", "-delay", "50000"}, {{"DISPLAY", x.name()}}, false,
                       measure_seconds());
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        report(state, r, cost_of(r, [](double, double) { return true; }), 0);
    }
}

// The floor: bench_floor wakes every 50 ms and, in "put", sends a heart-sized image through the
// socket; no drawing. What a tick costs beyond it is the saver's own.
void Floor(benchmark::State &state, const char *mode) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) {
        sweet_test::Xvfb &x = server(w, h);
        if (!x.ok()) return state.SkipWithError(x.error().c_str());
        Run r = run_on(x, {sweet_test::build_path("benchmarks/report/bench_floor"), mode},
                       {{"DISPLAY", x.name()}}, false, measure_seconds());
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        report(state, r, cost_of(r, [](double, double) { return true; }), 0);
    }
}

// Pixels the saver presents per tick, in bytes (4 a pixel), on the headless display: what a
// tick hands the X server, through shared memory or the socket.
void PresentedPerTick(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bool wipe = state.range(2) != 0;
    static const std::string home = [] {
        char tmpl[] = "/tmp/sweetsav-report-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    for (auto _ : state) {
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        mkdir((home + "/sweetsav").c_str(), 0700);
        std::ofstream(home + "/sweetsav/control.ini")
            << "[ScreenSaver.Sweetsav]\nDoBlackHeart=" << (wipe ? 1 : 0) << "\n";
        plat::reset_core();
        plat::headless::Options o;
        o.width = w;
        o.height = h;
        plat::headless::Display *d = plat::headless::install(o);
        ResetHost();
        ResetSettings();
        hMainInstance = 1;
        LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
        if (!AppInit(1, 0, SW_SHOWNORMAL, nullptr)) return state.SkipWithError("no saver window");
        int64_t before = d->presented_pixels();
        auto t0 = steady_clock::now();
        const int ticks = 302 * 4;
        for (int i = 0; i < ticks; ++i) SendMessage(hMainWindow, WM_TIMER, 200, 0);
        state.SetIterationTime(duration<double>(steady_clock::now() - t0).count());
        state.counters["presented_bytes_per_tick"] =
            static_cast<double>(d->presented_pixels() - before) * 4 / ticks;
        DestroyWindow(hMainWindow);
        plat::reset_core();
    }
}

}  // namespace

BENCHMARK(Saver)
    ->ArgNames({"width", "height", "phase"})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Module, qix, "qix")
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Module, greynetic, "greynetic")
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Floor, wake, "wake")
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Floor, put, "put")
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(PresentedPerTick)
    ->ArgNames({"width", "height", "wipe"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
