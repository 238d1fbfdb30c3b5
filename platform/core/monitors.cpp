// Which monitor a window the stand-in places goes on: its owner's, or, without an owner (or for
// one that spans them all, as the saver does), the one that holds the pointer.
#include <algorithm>

#include "platform/core/core_internal.h"

namespace plat {

namespace {

bool holds(const Rect &outer, const Rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

int64_t overlap(const Rect &a, const Rect &b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return x1 > x0 && y1 > y0 ? int64_t(x1 - x0) * (y1 - y0) : 0;
}

// The monitors proper: a display may list the whole screen as one more, which holds the others.
std::vector<Rect> real_monitors() {
    std::vector<Rect> all = backend().monitors(), out;
    for (size_t i = 0; i < all.size(); ++i) {
        bool holds_another = false;
        for (size_t j = 0; j < all.size() && !holds_another; ++j)
            holds_another = j != i && holds(all[i], all[j]) && !holds(all[j], all[i]);
        if (!holds_another && !all[i].empty()) out.push_back(all[i]);
    }
    if (out.empty()) out.push_back(Rect{0, 0, backend().screen_width(), backend().screen_height()});
    return out;
}

Rect pointer_monitor(const std::vector<Rect> &mons) {
    int px = 0, py = 0;
    backend().cursor_pos(px, py);
    for (const Rect &m : mons)
        if (px >= m.x && px < m.x + m.w && py >= m.y && py < m.y + m.h) return m;
    return mons.front();
}

}  // namespace

Rect placement_monitor(HWND owner) {
    std::vector<Rect> mons = real_monitors();
    if (mons.size() == 1) return mons.front();
    Window *o = find_window(top_level_of(owner));
    if (!o || !o->visible) return pointer_monitor(mons);
    Rect r{o->rect.left, o->rect.top, o->rect.right - o->rect.left, o->rect.bottom - o->rect.top};
    int spanned = 0;
    const Rect *best = nullptr;
    int64_t best_area = 0;
    for (const Rect &m : mons) {
        if (holds(r, m)) ++spanned;
        if (int64_t a = overlap(r, m); a > best_area) {
            best_area = a;
            best = &m;
        }
    }
    if (!best || spanned > 1) return pointer_monitor(mons);
    return *best;
}

}  // namespace plat
