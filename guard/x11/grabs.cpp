// The grabs, keyboard and pointer, on the root window, which no client can unmap or destroy:
// checked every 500 ms, and tried again every 10 ms while another client holds one.
#include <chrono>
#include <thread>

#include "guard/holder.h"

namespace {

constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr int64_t kCheckEvery = 500;
constexpr int64_t kRetryEvery = 10;

bool grab_both() {
    bool k = XGrabKeyboard(g.dpy, g.root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
             GrabSuccess;
    // The grab's cursor is the pointer's shape everywhere, whatever lies under it.
    bool p = XGrabPointer(g.dpy, g.root, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                          g.grab_cursor, CurrentTime) == GrabSuccess;
    return k && p;
}

}  // namespace

bool grabs_take(int64_t give_up_ms) {
    XSync(g.dpy, False);
    while (!grab_both()) {
        // A menu or a drag may hold them for a moment.
        if (now_ms() >= give_up_ms) return g.grabbed = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryEvery));
    }
    g.grabbed = true;
    g.next_regrab = now_ms() + kCheckEvery;
    return true;
}

void grabs_keep(int64_t now) {
    if (g.raise_due) {
        // Once per batch of events, however many windows moved.
        g.raise_due = false;
        covers_raise();
    }
    if (now < g.next_regrab) return;
    // Grabbing again what we hold changes nothing; what another client took comes back as soon
    // as it lets go.
    g.grabbed = grab_both();
    g.next_regrab = now + (g.grabbed ? kCheckEvery : kRetryEvery);
}

void grabs_release() {
    XUngrabKeyboard(g.dpy, CurrentTime);
    XUngrabPointer(g.dpy, CurrentTime);
}

void pointer_shown(bool shown) {
    Cursor want = shown ? g.arrow : g.invisible;
    if (want == g.grab_cursor) return;
    g.grab_cursor = want;
    XChangeActivePointerGrab(g.dpy, kPointerEvents, want, CurrentTime);
}
