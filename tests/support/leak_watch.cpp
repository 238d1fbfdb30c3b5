// The leak watch of the soak tests: counters of the stand-in and mallinfo2, and their judge.
#include "tests/support/leak_watch.h"

#include <malloc.h>

#include <algorithm>
#include <sstream>
#include <string_view>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/core/runtime.h"
#include "platform/gdi/gdi_internal.h"

namespace sweet_test {

// GCC defines a macro under the address checker, while Clang answers through __has_feature. The
// inner test stands on a line of its own because a preprocessor without __has_feature could not
// parse the call.
bool HeapBytesAreCounted() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

LeakSample TakeLeakSample(long tick) {
    LeakSample s;
    s.tick = tick;
    s.objects = plat::gdi::live_object_count();
    s.dcs = plat::gdi::live_dc_count();
    s.fonts = plat::gdi::font_cache_size();
    s.windows = plat::live_window_count();
    s.timers = plat::live_timer_count();
    // Otherwise heap_bytes stays -1, and JudgeLeaks leaves the heap check out.
    if (HeapBytesAreCounted()) s.heap_bytes = static_cast<long long>(mallinfo2().uordblks);
    return s;
}

// Both the tick's identity and iMode are read before the dispatch, because handling the message
// may change them; a tick thus counts for the mode it began in. The tick total is tested before
// GetMessage, so no further message is taken once it is reached.
SoakRun RunSaverTicks(long ticks, long every, const std::function<void()> &each_tick) {
    SoakRun run;
    MSG m;
    while (run.ticks < ticks && GetMessage(&m, 0, 0, 0)) {
        bool tick = m.message == WM_TIMER && m.hwnd == hMainWindow && m.wParam == 200;
        if (tick && iMode == 1) ++run.wipe_ticks;
        TranslateMessage(&m);
        DispatchMessage(&m);
        if (!tick) continue;
        if (each_tick) each_tick();
        // Sampling comes after each_tick, so whatever the callback leaves alive is counted too.
        // With `every` 1000 and 2500 ticks, samples are taken at 1000 and 2000.
        if (++run.ticks % every == 0) run.samples.push_back(TakeLeakSample(run.ticks));
    }
    return run;
}

std::vector<std::string> JudgeLeaks(const std::vector<LeakSample> &samples,
                                    const LeakLimits &limits) {
    // A leak repeats at every sample, so each kind is told once, at its first sample.
    std::vector<std::string> found;
    // Views are enough here, as each kind passed to say() is a string literal.
    std::vector<std::string_view> told;
    auto say = [&](std::string_view kind, long tick, auto... parts) {
        if (std::find(told.begin(), told.end(), kind) != told.end()) return;
        told.push_back(kind);
        std::ostringstream o;
        o << "at tick " << tick << ": ";
        (o << ... << parts);
        found.push_back(o.str());
    };
    // The first sample at or after the warm-up. It points into `samples`, which does not change
    // during the loop.
    const LeakSample *base = nullptr;
    for (const LeakSample &s : samples) {
        if (s.objects)
            say("objects", s.tick, s.objects,
                " pens, brushes, regions or fonts alive between ticks");
        if (s.dcs) say("dcs", s.tick, s.dcs, " device contexts alive between ticks");
        if (s.windows != 1) say("windows", s.tick, s.windows, " windows, where the saver has one");
        if (s.timers != 1) say("timers", s.tick, s.timers, " timers, where the saver has one");
        // The four checks above hold from the first sample on; the font and heap checks below need
        // a settled baseline.
        if (s.tick < limits.warm_up_ticks) continue;
        if (!base) {
            base = &s;
            continue;
        }
        if (s.fonts != base->fonts)
            say("fonts", s.tick, "the font cache went from ", base->fonts, " to ", s.fonts,
                " faces");
        if (s.heap_bytes >= 0 && base->heap_bytes >= 0) {
            long long grown = s.heap_bytes - base->heap_bytes;
            // With the default limits, a baseline at tick 20000 and a sample at 30000 allow 262144
            // + 2.0 * 10000 = 282144 bytes.
            long long allowed = limits.heap_slack_bytes +
                                static_cast<long long>(limits.heap_bytes_per_tick *
                                                       static_cast<double>(s.tick - base->tick));
            if (grown > allowed)
                say("heap", s.tick, "the heap grew by ", grown, " bytes since tick ", base->tick,
                    " (allowed ", allowed, ")");
        }
    }
    // Without a baseline the font and heap checks never ran, so an empty result would pass a run
    // that was too short.
    if (!base) found.push_back("no sample after the warm-up");
    return found;
}

}  // namespace sweet_test
