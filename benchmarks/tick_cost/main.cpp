// What one saver tick costs on the headless screen in counts that do not depend on the load:
// allocations per tick (a counting malloc), and instructions under callgrind (the measured ticks
// lie between CALLGRIND_START and CALLGRIND_STOP); with --sleep-ms the ticks are spread out as on
// a real screen, so the CPU time per tick includes the cold caches; with --evict-mib the caches are
// emptied before each tick (that many MiB written, not counted), the coldest a tick can be; with
// --spin the wait between ticks spins instead of sleeping, so the core is never given up; with
// --warm the measured ticks follow that many unmeasured ones (200 unless told), so that what the
// saver keeps from tick to tick is there as after a long run; --growth sets the wipe's growth
// (20 unless told). The wipe here grows round one centre and starts again every 51 ticks over
// its own black, where a real wipe starts somewhere new: it flatters anything that skips black.
// Usage: bench_tick_cost [candy|personalised|wipe] [--ticks N] [--sleep-ms MS] [--spin]
//        [--evict-mib M] [--size WxH] [--warm N] [--growth G]
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/hearts.h"
#include "animation/animation.h"
#include "benchmarks/common/headless_saver.h"
#include "host/skeleton.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/runtime.h"
#include "settings/settings.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {
bool g_counting = false;
long g_allocs = 0;
long g_bytes = 0;
void note(size_t n) {
    if (g_counting) ++g_allocs, g_bytes += static_cast<long>(n);
}
}  // namespace

// Every allocation of the process, the C++ ones included, goes through these.
extern "C" void *malloc(size_t n) {
    note(n);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
    note(a * b);
    return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
    note(n);
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

namespace {

double thread_cpu_us() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

using bench::make_saver;

}  // namespace

int main(int argc, char **argv) {
    std::string kind = "candy";
    bool spin = false;
    int ticks = 2000, sleep_ms = 0, evict_mib = 0, w = 1920, h = 1080, warm = 200;
    int growth = 20;  // the wipe's, 1 to 20
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--ticks" && i + 1 < argc)
            ticks = std::atoi(argv[++i]);
        else if (a == "--sleep-ms" && i + 1 < argc)
            sleep_ms = std::atoi(argv[++i]);
        else if (a == "--spin")
            spin = true;
        else if (a == "--evict-mib" && i + 1 < argc)
            evict_mib = std::atoi(argv[++i]);
        else if (a == "--growth" && i + 1 < argc)
            growth = std::atoi(argv[++i]);
        else if (a == "--warm" && i + 1 < argc)
            warm = std::atoi(argv[++i]);
        else if (a == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &w, &h);
        else
            kind = a;
    }
    HWND hwnd = make_saver(w, h);
    bShowPers = kind == "personalised" ? 1 : 0;
    std::strcpy(szPersText1, "HAPPY");
    std::strcpy(szPersText2, "VALENTINE'S DAY");
    std::strcpy(szPersText3, "SWEETHEART");
    iHeartInc = static_cast<int16_t>(growth);
    auto tick = [&](int i) {
        if (kind == "wipe")
            DrawHeart(hwnd, static_cast<int16_t>(w / 2), static_cast<int16_t>(h / 2),
                      static_cast<int16_t>(5 + (i % 51) * growth));
        else if (kind == "personalised") {
            // A state whose third draw is a multiple of 10 paints the personalised heart.
            for (uint32_t s = static_cast<uint32_t>(i) * 7919u + 1;; s += 7919u) {
                uint32_t t = s;
                for (int k = 0; k < 3; ++k) t = t * 214013u + 2531011u;
                if (((t >> 16) & 0x7FFF) % 10 == 0) {
                    SeedRandom(s);
                    break;
                }
            }
            MoveImage(hwnd);
        } else
            MoveImage(hwnd);
    };
    for (int i = 0; i < warm; ++i) tick(i);  // warm: caches, the font, the handle table
    std::vector<unsigned char> evict(static_cast<size_t>(evict_mib) << 20);
    double cpu = 0, cpu_allocating = 0;
    int allocating = 0;  // ticks that allocated at all
    g_counting = true;
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < ticks; ++i) {
        if (sleep_ms && spin) {
            double until = monotonic_us() + sleep_ms * 1000.0;
            while (monotonic_us() < until) {}
        } else if (sleep_ms)
            usleep(static_cast<useconds_t>(sleep_ms) * 1000);
        if (!evict.empty()) {
            // One byte a line, through a volatile pointer so that no store is left out; callgrind
            // leaves them out of its counts (and of its cache simulation).
            CALLGRIND_TOGGLE_COLLECT;
            volatile unsigned char *e = evict.data();
            for (size_t k = 0; k < evict.size(); k += 64) e[k] = static_cast<unsigned char>(i);
            CALLGRIND_TOGGLE_COLLECT;
        }
        long before = g_allocs;
        double t0 = thread_cpu_us();
        tick(i);
        double spent = thread_cpu_us() - t0;
        cpu += spent;
        if (g_allocs != before) ++allocating, cpu_allocating += spent;
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    g_counting = false;
    std::printf(
        "%s %dx%d, %d ticks%s: %.2f allocations and %.0f bytes a tick (%d ticks allocated), %.1f "
        "us CPU a tick (%.1f the ticks that allocated, %.1f the others)\n",
        kind.c_str(), w, h, ticks,
        (std::string(sleep_ms ? ", " + std::to_string(sleep_ms) + " ms apart" : "") +
         (sleep_ms && spin ? " (spinning)" : "") + (evict_mib ? ", caches emptied" : ""))
            .c_str(),
        static_cast<double>(g_allocs) / ticks, static_cast<double>(g_bytes) / ticks, allocating,
        cpu / ticks, allocating ? cpu_allocating / allocating : 0.0,
        ticks > allocating ? (cpu - cpu_allocating) / (ticks - allocating) : 0.0);
    DestroyWindow(hwnd);
    return 0;
}
