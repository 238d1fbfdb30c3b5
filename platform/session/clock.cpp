// The session's clock: the monotonic clock, or the virtual one that the headless display moves
// straight to the next deadline, so a test of a thousand ticks takes no real time.
#include "platform/session/clock.h"

#include <chrono>
#include <ctime>

namespace plat {

int64_t Clock::now_ms() const {
    if (virtual_) return virtual_now_;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Clock::use_virtual(int64_t start_ms) {
    virtual_ = true;
    virtual_now_ = start_ms;
}

void Clock::advance_to(int64_t ms) {
    if (ms > virtual_now_) virtual_now_ = ms;
}

int32_t Clock::calendar() const {
    if (calendar_) return *calendar_;
    return static_cast<int32_t>(std::time(nullptr));
}

}  // namespace plat
