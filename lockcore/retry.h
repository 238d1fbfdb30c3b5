// How long the next password entry waits after wrong ones in a row: the same for the saver's
// prompt and for the holder's own.
#pragma once
#include <cstdint>

namespace lockcore {

inline constexpr int kFreeFailures = 2;            // wrong passwords in a row that cost nothing
inline constexpr uint32_t kFirstWaitMs = 2000;     // the wait after the next one
inline constexpr uint32_t kLongestWaitMs = 30000;  // each further one doubles it, up to this

// The wait in milliseconds before the entry that follows that many wrong passwords in a row
// (0 or fewer counts as none): 0, 0, 2000, 4000, 8000, 16000, then 30000 from the seventh on.
uint32_t retry_wait_ms(int failures);

}  // namespace lockcore
