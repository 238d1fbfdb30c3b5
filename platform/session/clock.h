// The clock that timers run on and the calendar time, as one session of the stand-in keeps them:
// the monotonic clock, or a virtual one that only moves when told to (tests, the snapshot tool).
#pragma once
#include <cstdint>
#include <optional>

namespace plat {

class Clock {
  public:
    int64_t now_ms() const;
    // From now on the clock is virtual and reads start_ms until it is moved.
    void use_virtual(int64_t start_ms = 0);
    bool is_virtual() const { return virtual_; }
    // Moves the virtual clock forward to ms; never backwards.
    void advance_to(int64_t ms);

    void set_calendar(std::optional<int32_t> seconds) { calendar_ = seconds; }  // nullopt: real
    int32_t calendar() const;

  private:
    bool virtual_ = false;
    int64_t virtual_now_ = 0;
    std::optional<int32_t> calendar_;
};

}  // namespace plat
