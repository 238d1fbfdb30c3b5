// The grabs, keyboard and pointer, on the root window, which no client can unmap or destroy:
// checked about every 500 ms, and tried again every 10 ms while another client holds one.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "guard/holder.h"

namespace {

constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr int64_t kCheckEvery = 500;
constexpr int64_t kRetryEvery = 10;

// A check asked for and not yet answered: its two requests' sequence numbers, and each answer
// once it came (1 granted, 0 refused, -1 not yet).
struct Asked {
    bool pending = false;
    unsigned keyboard = 0, pointer = 0;
    int keyboard_answer = -1, pointer_answer = -1;
};
Asked g_asked;

bool grab_both() {
    bool k = XGrabKeyboard(g.dpy, g.root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
             GrabSuccess;
    // The grab's cursor is the pointer's shape everywhere, whatever lies under it.
    bool p = XGrabPointer(g.dpy, g.root, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                          g.grab_cursor, CurrentTime) == GrabSuccess;
    return k && p;
}

// Grabbing again what we hold changes nothing. The two requests go out with whatever else this
// turn sends (a frame, most often), and their answers are taken when they come: a check costs
// the server no wake-up of its own and the holder no wait.
void ask() {
    g_asked.keyboard = xcb_grab_keyboard(g.xcb, 0, static_cast<xcb_window_t>(g.root),
                                         XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                           .sequence;
    g_asked.pointer = xcb_grab_pointer(g.xcb, 0, static_cast<xcb_window_t>(g.root), kPointerEvents,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                       static_cast<xcb_cursor_t>(g.grab_cursor), XCB_CURRENT_TIME)
                          .sequence;
    g_asked.pending = true;
    g_asked.keyboard_answer = g_asked.pointer_answer = -1;
}

// One answer, once it has been read from the server.
int answer(unsigned sequence) {
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!xcb_poll_for_reply(g.xcb, sequence, &reply, &error)) return -1;
    // Both replies begin with the same status byte.
    bool ok =
        reply && static_cast<xcb_grab_keyboard_reply_t *>(reply)->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    std::free(error);
    return ok ? 1 : 0;
}

// Both answers, when both are in; false while one is still on its way.
bool answered(bool &granted) {
    Asked &a = g_asked;
    if (a.keyboard_answer < 0) a.keyboard_answer = answer(a.keyboard);
    if (a.pointer_answer < 0) a.pointer_answer = answer(a.pointer);
    if (a.keyboard_answer < 0 || a.pointer_answer < 0) return false;
    granted = a.keyboard_answer == 1 && a.pointer_answer == 1;
    a.pending = false;
    return true;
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
    bool granted = false;
    if (g_asked.pending && answered(granted) && !granted) {
        // Another client took one: it comes back as soon as that client lets go.
        g.grabbed = false;
        g.next_regrab = now;
    }
    if (now < g.next_regrab || g_asked.pending) return;
    if (g.grabbed) {
        ask();
        g.next_regrab = now + kCheckEvery;
        return;
    }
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
