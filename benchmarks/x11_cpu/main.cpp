// What `sweetsav /s` costs on Xvfb at 1920x1080 and 3840x2160: CPU seconds per minute of the
// saver and of the server, and bytes the saver sends per tick, through shared memory or the socket.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono;

struct Usage {
    double cpu_s = 0;        // user + system
    int64_t sent_bytes = 0;  // written through write(2) and its kin: for the saver, its requests
};

Usage usage_of(pid_t pid) {
    Usage u;
    u.cpu_s = sweet_test::cpu_seconds(pid);
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        int64_t v;
        io >> v;
        if (key == "wchar:") u.sent_bytes = v;
    }
    return u;
}

struct Result {
    double saver_cpu_per_min, server_cpu_per_min, bytes_per_tick;
};
std::map<std::string, Result> g_results;

// One case: the saver at the default 50 ms interval, measured from a second after its start (so
// the copy of the screen is left out) for SWEETSAV_BENCH_SECONDS seconds (default 30).
void SaverOnXvfb(benchmark::State &state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    bool shm = state.range(2) != 0;
    const char *secs = std::getenv("SWEETSAV_BENCH_SECONDS");
    double seconds_measured = secs ? std::atof(secs) : 30.0;
    for (auto _ : state) {
        sweet_test::Xvfb x(width, height);
        if (!x.ok()) {
            state.SkipWithError(x.error().c_str());
            return;
        }
        sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), width, height);
        sweet_test::SaverHome home;  // no settings: the 50 ms default
        auto env = home.env(x.name());
        env["SWEETSAV_NO_SHM"] = shm ? "" : "1";
        sweet_test::Child saver({sweet_test::build_path("sweetsav"), "/s"}, env);
        if (!sweet_test::wait_until(
                [&] {
                    return !sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass")
                                .empty();
                },
                seconds(10))) {
            state.SkipWithError(("the saver did not start: " + saver.err()).c_str());
            return;
        }
        std::this_thread::sleep_for(seconds(1));
        Usage s0 = usage_of(saver.pid()), x0 = usage_of(x.pid());
        auto t0 = steady_clock::now();
        std::this_thread::sleep_for(duration<double>(seconds_measured));
        Usage s1 = usage_of(saver.pid()), x1 = usage_of(x.pid());
        double dt = duration<double>(steady_clock::now() - t0).count();
        saver.signal(SIGTERM);
        saver.wait(seconds(5));
        state.SetIterationTime(dt);
        double ticks = dt / 0.050;
        Result r{(s1.cpu_s - s0.cpu_s) / dt * 60, (x1.cpu_s - x0.cpu_s) / dt * 60,
                 static_cast<double>(s1.sent_bytes - s0.sent_bytes) / ticks};
        state.counters["saver_cpu_s_per_min"] = r.saver_cpu_per_min;
        state.counters["xserver_cpu_s_per_min"] = r.server_cpu_per_min;
        state.counters["bytes_per_tick"] = r.bytes_per_tick;
        g_results[std::string(shm ? "shm " : "socket ") + std::to_string(height)] = r;
    }
}

BENCHMARK(SaverOnXvfb)
    ->ArgNames({"width", "height", "shm"})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The cost of a tick should hardly depend on the size of the screen.
    for (const char *transport : {"shm", "socket"}) {
        auto hd = g_results.find(std::string(transport) + " 1080");
        auto uhd = g_results.find(std::string(transport) + " 2160");
        if (hd == g_results.end() || uhd == g_results.end()) continue;
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf(
            "%s: 3840x2160 / 1920x1080: saver CPU %.2fx, X server CPU %.2fx, bytes per tick "
            "%.2fx\n",
            transport, ratio(uhd->second.saver_cpu_per_min, hd->second.saver_cpu_per_min),
            ratio(uhd->second.server_cpu_per_min, hd->second.server_cpu_per_min),
            ratio(uhd->second.bytes_per_tick, hd->second.bytes_per_tick));
    }
    return 0;
}
