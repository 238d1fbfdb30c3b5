// Where the activation goes when the active window leaves the screen: to its owner, or back to
// the window that was active before it, so the keyboard always has a window to talk to.
#include <algorithm>

#include "platform/core/core_internal.h"

namespace plat::core {

namespace {

// A top-level window that the user could be typing into.
bool can_take_activation(HWND h, HWND leaving) {
    Window *w = find_window(h);
    return w && h != leaving && !w->destroying && !(w->style & WS_CHILD) && w->visible &&
           !(w->style & WS_DISABLED);
}

}  // namespace

void pass_activation(HWND leaving) {
    State &s = state();
    std::erase(s.activated, leaving);
    HWND next = 0;
    Window *lw = find_window(leaving);
    if (lw && can_take_activation(lw->owner, leaving)) {
        next = lw->owner;
    } else {
        for (auto it = s.activated.rbegin(); it != s.activated.rend() && !next; ++it)
            if (can_take_activation(*it, leaving)) next = *it;
    }
    // A window being destroyed hears nothing more of the activation; a hidden one is told.
    if (!lw || lw->destroying) {
        s.active = 0;
        if (s.focus && in_subtree(leaving, s.focus)) s.focus = 0;
    }
    SetActiveWindow(next);
}

}  // namespace plat::core
