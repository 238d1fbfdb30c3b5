// A stand-in for time() that reads SWEETSAV_BENCH_TIME, preloaded into the saver by the report so
// that its wipes (whose growth the calendar time seeds) are the same in every run.
#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t *out) {
    const char *fixed = std::getenv("SWEETSAV_BENCH_TIME");
    time_t t;
    if (fixed) {
        t = static_cast<time_t>(std::atoll(fixed));
    } else {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        t = ts.tv_sec;
    }
    if (out) *out = t;
    return t;
}
