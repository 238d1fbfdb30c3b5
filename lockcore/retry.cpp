// The wait after wrong passwords: free twice, 2 s after the third, doubling, 30 s at most.
#include "lockcore/retry.h"

namespace lockcore {

uint32_t retry_wait_ms(int failures) {
    if (failures <= kFreeFailures) return 0;
    uint32_t wait = kFirstWaitMs;
    // Doubling stops at the cap, so no count of failures can overflow the wait.
    for (int i = kFreeFailures + 1; i < failures && wait < kLongestWaitMs; ++i) wait *= 2;
    return wait < kLongestWaitMs ? wait : kLongestWaitMs;
}

}  // namespace lockcore
