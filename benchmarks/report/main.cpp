// The Xvfb figures of docs/performance.md: CPU of the saver, of two xscreensaver modules and of the
// server, bytes and pixels per tick, peak memory, start-up. Run by scripts/perf-report.sh.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "animation/animation.h"
#include "benchmarks/common/headless_saver.h"
#include "host/skeleton.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/runtime.h"
#include "settings/settings.h"
#include "tests/support/saver_home.h"
#include "tests/support/sway.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono;

constexpr double kTickSeconds = 0.050;                // the default interval
constexpr double kCycleSeconds = 302 * kTickSeconds;  // 51 wipe ticks, then 251 candy ticks
constexpr double kWipeSeconds = 51 * kTickSeconds;
constexpr double kMargin = 0.25;  // kept away from the phase changes
constexpr int kWipeCycles = 3;

// The calendar time the wipe runs are seeded with (its low 16 bits are the seed), so that the
// saver on X and the headless replay of its drawing show the same three wipes in every run;
// SWEETSAV_BENCH_TIME sets another.
int32_t wipe_seed_time() {
    const char *s = std::getenv("SWEETSAV_BENCH_TIME");
    return s ? static_cast<int32_t>(std::atoll(s)) : 1766203200;  // 2025-12-20 04:00 UTC
}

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

// The processes a program runs below it (a run's holder has the drawing process as its child),
// from /proc/<pid>/task/<tid>/children.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> out, todo = {pid};
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        std::ifstream in("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children");
        for (long c; in >> c;) {
            out.push_back(static_cast<pid_t>(c));
            todo.push_back(static_cast<pid_t>(c));
        }
    }
    return out;
}

// The run time of a program and every process below it: a saver's holder and its drawing
// process count together, as one program.
double tree_run_seconds(pid_t pid) {
    double s = run_seconds(pid);
    for (pid_t c : descendants(pid)) s += run_seconds(c);
    return s;
}

struct Sample {
    double t, client, server;         // schedstat; the client with the processes below it
    double client_stat, server_stat;  // utime + stime
    double top = 0;                   // schedstat of the program's own process alone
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

// A program to run on a server: what run_all starts and samples.
struct Launch {
    sweet_test::Xvfb *x;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    bool saver = false;
};

// The programs, each on its own server, started together and sampled together, so that the
// host's drift from one minute to the next weighs on all of them alike.
std::vector<Run> run_all(const std::vector<Launch> &launches, double length) {
    std::vector<Run> runs(launches.size());
    auto t0 = steady_clock::now();
    auto since = [&] { return duration<double>(steady_clock::now() - t0).count(); };
    std::vector<std::unique_ptr<sweet_test::Child>> children;
    bool any_module = false;
    for (size_t i = 0; i < launches.size(); ++i) {
        children.push_back(std::make_unique<sweet_test::Child>(launches[i].argv, launches[i].env));
        if (!children[i]->started()) runs[i].error = "cannot start " + launches[i].argv[0];
        any_module |= !launches[i].saver;
    }
    for (size_t i = 0; i < launches.size(); ++i) {
        if (!launches[i].saver || !runs[i].error.empty()) continue;
        if (!sweet_test::wait_until(
                [&] {
                    return !sweet_test::windows_of_class(launches[i].x->dpy(),
                                                         "WindowsScreenSaverClass")
                                .empty();
                },
                seconds(10), milliseconds(2))) {
            runs[i].error = "the saver did not start: " + children[i]->err();
            continue;
        }
        runs[i].start_s = since();
        runs[i].first_frame_s = runs[i].start_s;
    }
    if (any_module) std::this_thread::sleep_for(milliseconds(1000));
    std::vector<int64_t> w0;
    for (auto &c : children) w0.push_back(proc_field(c->pid(), "io", "wchar:"));
    auto end = since() + length;
    auto all_running = [&] {
        for (size_t i = 0; i < children.size(); ++i)
            if (runs[i].error.empty() && !children[i]->running()) return false;
        return true;
    };
    while (since() < end && all_running()) {
        for (size_t i = 0; i < children.size(); ++i) {
            if (!runs[i].error.empty()) continue;
            pid_t p = children[i]->pid(), xp = launches[i].x->pid();
            runs[i].samples.push_back({since(), tree_run_seconds(p), run_seconds(xp),
                                       sweet_test::cpu_seconds(p), sweet_test::cpu_seconds(xp),
                                       run_seconds(p)});
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    for (size_t i = 0; i < children.size(); ++i) {
        sweet_test::Child &c = *children[i];
        Run &r = runs[i];
        if (!r.error.empty()) continue;
        r.written = proc_field(c.pid(), "io", "wchar:") - w0[i];
        r.peak_kib = proc_field(c.pid(), "status", "VmHWM:");
        if (!c.running()) r.error = launches[i].argv[0] + " ended early: " + c.err();
    }
    for (auto &c : children) c->signal(SIGTERM);
    for (auto &c : children) c->wait(seconds(5));
    return runs;
}

Run run_on(sweet_test::Xvfb &x, const std::vector<std::string> &argv,
           const std::map<std::string, std::string> &env, bool saver, double length) {
    return run_all({Launch{&x, argv, env, saver}}, length).front();
}

// CPU seconds per second of client and server over the samples whose interval lies in `keep`.
struct Cost {
    double client = 0, server = 0, seconds = 0;
    double client_stat = 0, server_stat = 0;
    double top = 0;  // the program's own process, without those below it (a saver's holder)
};
template <class Keep>
Cost cost_of(const Run &r, Keep keep) {
    Cost c;
    double client = 0, server = 0, client_stat = 0, server_stat = 0, top = 0;
    for (size_t i = 1; i < r.samples.size(); ++i) {
        const Sample &a = r.samples[i - 1], &b = r.samples[i];
        if (!keep(a.t - r.start_s, b.t - r.start_s)) continue;
        // A process below that ended or started between the two samples makes the tree's sum
        // jump: such an interval is not one of steady running.
        if (b.client < a.client) continue;
        client += b.client - a.client;
        top += b.top - a.top;
        server += b.server - a.server;
        client_stat += b.client_stat - a.client_stat;
        server_stat += b.server_stat - a.server_stat;
        c.seconds += b.t - a.t;
    }
    if (c.seconds > 0) {
        c.client = client / c.seconds, c.server = server / c.seconds, c.top = top / c.seconds;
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
// `slot` gives programs measured at the same time a server each.
sweet_test::Xvfb &server(int w, int h, int slot = 0) {
    static std::map<std::tuple<int, int, int>, std::unique_ptr<sweet_test::Xvfb>> servers;
    auto &s = servers[{w, h, slot}];
    if (!s) s = std::make_unique<sweet_test::Xvfb>(w, h);
    return *s;
}

// A saver home with these settings written, and the environment of a run on x from it.
std::map<std::string, std::string> saver_env(const sweet_test::SaverHome &home,
                                             const sweet_test::Xvfb &x,
                                             const std::string &settings) {
    home.write_settings(settings);
    return home.env(x.name());
}

void report(benchmark::State &state, const Run &r, const Cost &c, double ticks_per_s) {
    state.counters["client_cpu_ms_per_s"] = c.client * 1000;
    // Of the client's, what its own process spent (a saver's holder; the rest is its drawing).
    state.counters["client_top_cpu_ms_per_s"] = c.top * 1000;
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

std::string size_key(const char *what, int w, int h) {
    return std::string(what) + "/" + std::to_string(w) + "x" + std::to_string(h);
}

// Programs measured side by side: added one by one, run together once, each run found by its key.
struct Group {
    std::map<std::string, Run> runs;
    std::vector<std::string> keys;
    std::vector<Launch> launches;

    void add(const std::string &k, sweet_test::Xvfb &x, std::vector<std::string> argv,
             std::map<std::string, std::string> env, bool saver) {
        if (!x.ok()) {
            runs[k].error = x.error();
            return;
        }
        keys.push_back(k);
        launches.push_back(Launch{&x, std::move(argv), std::move(env), saver});
    }
    void run(double seconds) {
        std::vector<Run> got = run_all(launches, seconds);
        for (size_t i = 0; i < keys.size(); ++i) runs[keys[i]] = got[i];
    }
    const Run &get(const std::string &key) const {
        static const Run missing = [] {
            Run r;
            r.error = "not measured";
            return r;
        }();
        auto it = runs.find(key);
        return it == runs.end() ? missing : it->second;
    }
};

constexpr int kSizes[2][2] = {{1920, 1080}, {3840, 2160}};

// What the targets compare, measured in the same seconds: the saver without the wipe and qix at
// both sizes, and the floor, each on a server of its own, so that the host's drift (a third
// from one minute to the next on a shared machine) cannot favour one of them.
const Run &side_by_side(const std::string &key) {
    static const Group g = [] {
        Group g;
        sweet_test::SaverHome homes[2];
        const std::string qix = "/usr/libexec/xscreensaver/qix";
        for (int i = 0; i < 2; ++i) {
            int w = kSizes[i][0], h = kSizes[i][1];
            sweet_test::Xvfb &x = server(w, h);
            if (x.ok()) sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), w, h);
            g.add(size_key("saver", w, h), x, {sweet_test::build_path("sweetsav"), "/s"},
                  saver_env(homes[i], x, "DoBlackHeart=0\n"), true);
            sweet_test::Xvfb &q = server(w, h, 1);
            if (access(qix.c_str(), X_OK) != 0)
                g.runs[size_key("qix", w, h)].error = qix + " is not installed";
            else
                g.add(size_key("qix", w, h), q, {qix, "-root", "-delay", "50000"},
                      {{"DISPLAY", q.name()}}, false);
        }
        // Another build's saver beside this one's (SWEETSAV_BASELINE_DIR: its build folder), on
        // a server of its own and a home of its own, so that a change is weighed in one run.
        static sweet_test::SaverHome baseline_home;
        if (const char *base = std::getenv("SWEETSAV_BASELINE_DIR"); base && *base) {
            sweet_test::Xvfb &b = server(1920, 1080, 5);
            if (b.ok()) sweet_test::paint_quarters(b.dpy(), DefaultRootWindow(b.dpy()), 1920, 1080);
            g.add(size_key("baseline", 1920, 1080), b, {std::string(base) + "/sweetsav", "/s"},
                  saver_env(baseline_home, b, "DoBlackHeart=0\n"), true);
        }
        const std::string floor = sweet_test::build_path("benchmarks/report/bench_floor");
        int slot = 2;
        for (const char *mode : {"wake", "put", "shm"}) {
            sweet_test::Xvfb &f = server(1920, 1080, slot++);
            g.add(size_key(mode, 1920, 1080), f, {floor, mode}, {{"DISPLAY", f.name()}}, false);
        }
        sweet_test::Xvfb &relay = server(1920, 1080, 7);
        g.add(size_key("relay", 1920, 1080), relay, {floor, "relay"}, {{"DISPLAY", relay.name()}},
              false);
        g.run(measure_seconds());
        return g;
    }();
    return g.get(key);
}

std::string rects_path(int w, int h) {
    static const sweet_test::TempDir dir;
    return dir.path() + "/wipe-" + std::to_string(w) + "x" + std::to_string(h) + ".rects";
}

// The saver with the wipe at both sizes, seeded alike, and beside each the floor of its wipe
// ticks (bench_floor sending the rectangles Drawing wrote down, tick after tick, with no
// drawing), all at once for three whole cycles: the wipe and candy phases come from one run.
const Run &wipe_side_by_side(const std::string &key) {
    static const Group g = [] {
        Group g;
        sweet_test::SaverHome homes[2];
        for (int i = 0; i < 2; ++i) {
            int w = kSizes[i][0], h = kSizes[i][1];
            sweet_test::Xvfb &x = server(w, h);
            if (x.ok()) sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), w, h);
            std::map<std::string, std::string> env = saver_env(homes[i], x, "DoBlackHeart=1\n");
            env["LD_PRELOAD"] = sweet_test::build_path("benchmarks/report/bench_fixed_time.so");
            env["SWEETSAV_BENCH_TIME"] = std::to_string(wipe_seed_time());
            g.add(size_key("wipe", w, h), x, {sweet_test::build_path("sweetsav"), "/s"}, env, true);
            if (access(rects_path(w, h).c_str(), R_OK) != 0) {
                g.runs[size_key("rects", w, h)].error = "no rectangles: Drawing did not run";
                continue;
            }
            sweet_test::Xvfb &f = server(w, h, 3);
            g.add(size_key("rects", w, h), f,
                  {sweet_test::build_path("benchmarks/report/bench_floor"), "rects",
                   rects_path(w, h)},
                  {{"DISPLAY", f.name()}}, false);
        }
        g.run(kWipeCycles * kCycleSeconds);
        return g;
    }();
    return g.get(key);
}

// The saver at the default interval on a server of the given size. Phase 0 is a run without
// the wipe (candy only); 1 and 2 are the wipe and the candy phases of a run with the wipe on.
void Saver(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    int phase = static_cast<int>(state.range(2));
    for (auto _ : state) {
        // A named key, not a temporary: the run lives in the group's table, but gcc 14 takes a
        // reference returned for a temporary argument for one into that argument.
        const std::string key = size_key(phase == 0 ? "saver" : "wipe", w, h);
        const Run &r = phase == 0 ? side_by_side(key) : wipe_side_by_side(key);
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        Cost c = phase == 0   ? cost_of(r, [](double a, double) { return a > 1.0; })
                 : phase == 1 ? cost_of(r, in_wipe)
                              : cost_of(r, in_candy);
        report(state, r, c, phase == 0 ? 1 / kTickSeconds : 0);
        state.counters["first_frame_ms"] = r.first_frame_s * 1000;
        state.counters["framebuffer_mib"] = static_cast<double>(w) * h * 4 / (1 << 20);
    }
}

// The saver of another build (SWEETSAV_BASELINE_DIR), candy only, measured beside this one's.
void SaverBaseline(benchmark::State &state) {
    for (auto _ : state) {
        if (!std::getenv("SWEETSAV_BASELINE_DIR"))
            return state.SkipWithError("SWEETSAV_BASELINE_DIR names no other build");
        const std::string key = size_key("baseline", 1920, 1080);
        const Run &r = side_by_side(key);
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        report(state, r, cost_of(r, [](double a, double) { return a > 1.0; }), 1 / kTickSeconds);
    }
}

// The saver, candy only, on a headless sway of one 1920x1080 output and at the same time on a
// 1920x1080 Xvfb, each with a home of its own: what a tick costs on Wayland beside X11, the
// program with the processes below it (holder and drawing process) and the display server.
void SaverWayland(benchmark::State &state) {
    for (auto _ : state) {
        sweet_test::Sway sway("output HEADLESS-1 resolution 1920x1080 position 0 0 bg #008080 "
                              "solid_color\n");
        if (!sway.ok()) return state.SkipWithError(("no sway: " + sway.error()).c_str());
        sweet_test::Xvfb &x = server(1920, 1080, 6);
        if (!x.ok()) return state.SkipWithError(x.error().c_str());
        sweet_test::SaverHome wl_home, x_home;
        std::map<std::string, std::string> wl_env = saver_env(wl_home, x, "DoBlackHeart=0\n");
        wl_env["WAYLAND_DISPLAY"] = sway.socket();
        wl_env["DISPLAY"] = "";
        const std::string saver = sweet_test::build_path("sweetsav");
        sweet_test::Child on_wayland({saver, "/s"}, wl_env);
        sweet_test::Child on_x11({saver, "/s"}, saver_env(x_home, x, "DoBlackHeart=0\n"));
        if (!on_wayland.started() || !on_x11.started())
            return state.SkipWithError("the savers did not start");
        std::this_thread::sleep_for(milliseconds(1500));
        auto sample = [&] {
            return std::array<double, 4>{tree_run_seconds(on_wayland.pid()),
                                         run_seconds(sway.pid()), tree_run_seconds(on_x11.pid()),
                                         run_seconds(x.pid())};
        };
        auto t0 = steady_clock::now();
        auto a = sample();
        std::this_thread::sleep_for(duration<double>(measure_seconds()));
        auto b = sample();
        double s = duration<double>(steady_clock::now() - t0).count();
        bool ran = on_wayland.running() && on_x11.running();
        on_wayland.signal(SIGTERM);
        on_x11.signal(SIGTERM);
        on_wayland.wait(seconds(5));
        on_x11.wait(seconds(5));
        if (!ran) return state.SkipWithError("a saver ended early");
        state.counters["wayland_client_cpu_ms_per_s"] = (b[0] - a[0]) / s * 1000;
        state.counters["wayland_compositor_cpu_ms_per_s"] = (b[1] - a[1]) / s * 1000;
        state.counters["wayland_total_cpu_ms_per_s"] = (b[0] - a[0] + b[1] - a[1]) / s * 1000;
        state.counters["x11_client_cpu_ms_per_s"] = (b[2] - a[2]) / s * 1000;
        state.counters["x11_server_cpu_ms_per_s"] = (b[3] - a[3]) / s * 1000;
        state.counters["x11_total_cpu_ms_per_s"] = (b[2] - a[2] + b[3] - a[3]) / s * 1000;
        state.SetIterationTime(s);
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
        Run r = std::string(name) == "qix"
                    ? side_by_side(size_key("qix", w, h))
                    : run_on(x, {path, "-root", "-delay", "50000"}, {{"DISPLAY", x.name()}}, false,
                             measure_seconds());
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        report(state, r, cost_of(r, [](double, double) { return true; }), 0);
    }
}

// The floor: bench_floor wakes every 50 ms and sends a heart-sized image through the socket
// ("put") or shared memory with no wait ("shm"), or nothing ("wake"); no drawing. What a tick
// costs beyond it is the saver's own. With "relay" a second process wakes and tells the first
// what to send, as a drawing process tells its holder: the floor of a saver run through one.
void Floor(benchmark::State &state, const char *mode) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const std::string key = size_key(mode, w, h);
        const Run &r = side_by_side(key);
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        report(state, r, cost_of(r, [](double, double) { return true; }), 0);
    }
}

// The floor of a wipe tick: the rectangles of the saver's wipe ticks sent without drawing.
void FloorWipe(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const std::string key = size_key("rects", w, h);
        const Run &r = wipe_side_by_side(key);
        if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
        report(state, r, cost_of(r, [](double, double) { return true; }), 0);
    }
}

double thread_cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

using bench::start_headless_saver;

// The wipe runs' drawing on the headless display: the same seed, so the same ticks, one by one.
// Each measured tick comes 50 ms after the last, as on the screen (the wipe ticks, and the candy
// ticks of the last cycle, when the shapes' coverage is kept), and its CPU is the drawing alone: no wake-up, no sending. The wipe
// ticks' rectangles, merged as the X11 display merges them, go to the file bench_floor replays.
void Drawing(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) {
        plat::headless::Display *d =
            start_headless_saver(w, h, "DoBlackHeart=1\n", wipe_seed_time());
        if (!d) return state.SkipWithError("no saver window");
        std::vector<plat::Rect> log;
        d->log_presents(&log);
        std::ofstream out(rects_path(w, h));
        double cpu[2] = {0, 0};  // candy, wipe
        int ticks[2] = {0, 0}, wipes = 0;
        int64_t bytes = 0, parts = 0;
        for (int i = 0; i < 302 * kWipeCycles; ++i) {
            bool wipe = iMode == 1;
            bool measured = wipe || i >= 302 * (kWipeCycles - 1);
            if (wipe && iCount == 0)
                state.counters["growth_" + std::to_string(++wipes)] = iHeartInc;
            if (measured) std::this_thread::sleep_for(milliseconds(50));
            log.clear();
            double t0 = thread_cpu_s();
            SendMessage(hMainWindow, WM_TIMER, 200, 0);
            double spent = thread_cpu_s() - t0;
            if (measured) cpu[wipe] += spent, ++ticks[wipe];
            if (!wipe) continue;
            std::vector<plat::Rect> merged;
            for (const plat::Rect &r : log) {
                int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
                int x1 = std::min(r.x + r.w, w), y1 = std::min(r.y + r.h, h);
                if (x1 > x0 && y1 > y0)
                    plat::add_damage_part(merged, plat::Rect{x0, y0, x1 - x0, y1 - y0});
            }
            for (const plat::Rect &r : merged) {
                out << r.x << ',' << r.y << ',' << r.w << ',' << r.h << ' ';
                bytes += static_cast<int64_t>(r.w) * r.h * 4;
            }
            out << '\n';
            parts += static_cast<int64_t>(merged.size());
        }
        d->log_presents(nullptr);
        state.SetIterationTime(std::max(cpu[0] + cpu[1], 1e-3));
        auto per = [](double total, int n) { return n ? total / n : 0.0; };
        state.counters["drawing_us_per_candy_tick"] = per(cpu[0] * 1e6, ticks[0]);
        state.counters["drawing_us_per_wipe_tick"] = per(cpu[1] * 1e6, ticks[1]);
        state.counters["wipe_ticks"] = ticks[1];
        state.counters["bytes_per_wipe_tick"] = per(static_cast<double>(bytes), ticks[1]);
        state.counters["rects_per_wipe_tick"] = per(static_cast<double>(parts), ticks[1]);
        DestroyWindow(hMainWindow);
        plat::reset_core();
    }
}

// Pixels the saver presents per tick, in bytes (4 a pixel), on the headless display: what a
// tick hands the X server, through shared memory or the socket.
void PresentedPerTick(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bool wipe = state.range(2) != 0;
    for (auto _ : state) {
        plat::headless::Display *d =
            start_headless_saver(w, h, wipe ? "DoBlackHeart=1\n" : "DoBlackHeart=0\n");
        if (!d) return state.SkipWithError("no saver window");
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

// Every case runs once and times itself; most run at both sizes, the floors at 1080p alone.
void once(benchmark::internal::Benchmark *b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}
void both_sizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"width", "height"})->Args({1920, 1080})->Args({3840, 2160});
    once(b);
}
void full_hd(benchmark::internal::Benchmark *b) {
    b->ArgNames({"width", "height"})->Args({1920, 1080});
    once(b);
}

}  // namespace

// First: the wipe runs send the rectangles it writes down.
BENCHMARK(Drawing)->Apply(both_sizes);
BENCHMARK(Saver)
    ->ArgNames({"width", "height", "phase"})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 2})
    ->Apply(once);
BENCHMARK(SaverBaseline)->Apply(once);
BENCHMARK(SaverWayland)->Apply(once);
BENCHMARK_CAPTURE(Module, qix, "qix")->Apply(both_sizes);
BENCHMARK_CAPTURE(Module, greynetic, "greynetic")->Apply(both_sizes);
BENCHMARK_CAPTURE(Floor, wake, "wake")->Apply(full_hd);
BENCHMARK_CAPTURE(Floor, put, "put")->Apply(full_hd);
BENCHMARK_CAPTURE(Floor, shm, "shm")->Apply(full_hd);
BENCHMARK_CAPTURE(Floor, relay, "relay")->Apply(full_hd);
BENCHMARK(FloorWipe)->Apply(both_sizes);
BENCHMARK(PresentedPerTick)
    ->ArgNames({"width", "height", "wipe"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Apply(once)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
