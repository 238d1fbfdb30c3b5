// How long the idle watcher's poll may wait for an sd-bus connection: sd-bus gives the time of
// its next deadline on CLOCK_MONOTONIC, poll wants milliseconds from now.
#pragma once
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>

namespace idle {

// -1 when the connection has no deadline; 0 when it is due.
inline int bus_timeout_ms(sd_bus *bus) {
    uint64_t usec = 0;
    if (!bus || sd_bus_get_timeout(bus, &usec) < 0 || usec == UINT64_MAX) return -1;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t now =
        static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    return usec <= now ? 0 : static_cast<int>((usec - now + 999) / 1000);
}

}  // namespace idle
