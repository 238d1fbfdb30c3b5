// Counts what a leak leaves behind in a long run: live drawing objects, device contexts, windows,
// timers and heap bytes in use, sampled every few thousand ticks and judged after a warm-up.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sweet_test {

struct LeakSample {
    long tick = 0;
    std::size_t objects = 0, dcs = 0, windows = 0, timers = 0, fonts = 0;
    long long heap_bytes = -1;  // in use by the allocator; -1 where it cannot be read
};

// The counts of this process now.
LeakSample TakeLeakSample(long tick);

struct LeakLimits {
    long warm_up_ticks = 20000;  // fonts, the drawing library's caches, the allocator
    // Heap growth allowed after the warm-up: a fixed slack and a share a tick. The smallest block
    // the allocator hands out takes 32 bytes, so a leak of one object a tick grows by at least
    // that; a clean run stays far below 2 bytes a tick.
    long long heap_slack_bytes = 256 << 10;
    double heap_bytes_per_tick = 2.0;
};

// What the samples show that a clean run never does, one line each; empty when nothing leaked.
// Objects and device contexts must be back at none between ticks, the saver's one window and
// one timer must be all there is, and after the warm-up the font cache and the heap stay flat.
std::vector<std::string> JudgeLeaks(const std::vector<LeakSample> &samples,
                                    const LeakLimits &limits = {});

// Runs the entry's message loop of a saver made by AppInit for the given number of ticks,
// calling each_tick (when set) after every tick and sampling every `every` ticks; also counts
// the ticks spent in the wipe. Stops early, with fewer samples, if the saver stops ticking.
struct SoakRun {
    long ticks = 0, wipe_ticks = 0;
    std::vector<LeakSample> samples;
};
SoakRun RunSaverTicks(long ticks, long every, const std::function<void()> &each_tick = {});

// Whether this build counts heap bytes truly (not under the address checker, which holds freed
// memory back on purpose and keeps its own books).
bool HeapBytesAreCounted();

}  // namespace sweet_test
