// The backend in use and the clock that timers run on, both the current session's, and the
// changed-rectangle list that every backend presents from.
#include "platform/backends/backend.h"

#include <algorithm>

#include "platform/session/session.h"

namespace plat {

// Short forms of the current session's backend and clock, for the stand-in and its callers.
Backend &backend() { return session().backend(); }
bool has_backend() { return session().has_backend(); }
void set_backend(std::unique_ptr<Backend> b) { session().set_backend(std::move(b)); }

int64_t now_ms() { return session().clock().now_ms(); }
void use_virtual_clock(int64_t start_ms) { session().clock().use_virtual(start_ms); }
bool virtual_clock() { return session().clock().is_virtual(); }
void advance_virtual_clock_to(int64_t ms) { session().clock().advance_to(ms); }
void set_calendar_time(std::optional<int32_t> seconds) { session().clock().set_calendar(seconds); }
int32_t calendar_time() { return session().clock().calendar(); }

namespace {
constexpr int64_t kMergeAllowance = 1024;  // pixels

// Written in place: a wipe tick adds some hundred parts, one by one, to a list of some 30.
[[gnu::always_inline]] inline Rect bounding(const Rect &a, const Rect &b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}
[[gnu::always_inline]] inline int64_t area(const Rect &r) { return int64_t(r.w) * r.h; }
[[gnu::always_inline]] inline int64_t overlap(const Rect &a, const Rect &b) {
    int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? int64_t(w) * h : 0;
}
}  // namespace

void add_damage_part(std::vector<Rect> &parts, Rect r, size_t max_parts) {
    if (r.empty()) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            // What the union adds outside the two is held to a quarter of the smaller one, so
            // that a chain of merges cannot grow a part far past what was drawn, or to 1024
            // pixels: each part is a request, which costs the server about what copying that
            // many pixels does (a wipe tick's strips of changed pixels, some 70 parts at 4K
            // without it, come to fewer than 30 with it).
            Rect u = bounding(parts[i], r);
            int64_t both = area(parts[i]) + area(r) - overlap(parts[i], r);
            int64_t added = area(u) - both;
            if (added * 4 <= std::min(area(parts[i]), area(r)) || added <= kMergeAllowance) {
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

}  // namespace plat
