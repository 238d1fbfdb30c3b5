// The backend in use and the clock that timers run on.
// The clock is the monotonic clock, or a virtual one that tests and the snapshot tool move.
#include "platform/backends/backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace plat {

namespace {
std::unique_ptr<Backend> g_backend;
bool g_virtual = false;
int64_t g_virtual_now = 0;
std::optional<int32_t> g_calendar;
}  // namespace

Backend &backend() {
    if (!g_backend) {
        std::fputs("sweetsav: no display backend was set up\n", stderr);
        std::abort();
    }
    return *g_backend;
}

bool has_backend() { return g_backend != nullptr; }

void set_backend(std::unique_ptr<Backend> b) { g_backend = std::move(b); }

int64_t now_ms() {
    if (g_virtual) return g_virtual_now;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void use_virtual_clock(int64_t start_ms) {
    g_virtual = true;
    g_virtual_now = start_ms;
}

bool virtual_clock() { return g_virtual; }

void advance_virtual_clock_to(int64_t ms) {
    if (ms > g_virtual_now) g_virtual_now = ms;
}

namespace {
Rect bounding(const Rect &a, const Rect &b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}
int64_t area(const Rect &r) { return int64_t(r.w) * r.h; }
}  // namespace

void add_damage_part(std::vector<Rect> &parts, Rect r, size_t max_parts) {
    if (r.empty()) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            Rect u = bounding(parts[i], r);
            if (area(u) * 4 <= (area(parts[i]) + area(r)) * 5) {
                r = u;
                parts.erase(parts.begin() + static_cast<long>(i));
                merged = true;
                break;
            }
        }
    }
    parts.push_back(r);
    if (parts.size() > max_parts) {
        Rect all = parts[0];
        for (const Rect &p : parts) all = bounding(all, p);
        parts.assign(1, all);
    }
}

void set_calendar_time(std::optional<int32_t> seconds) { g_calendar = seconds; }

int32_t calendar_time() {
    if (g_calendar) return *g_calendar;
    return static_cast<int32_t>(std::time(nullptr));
}

}  // namespace plat
