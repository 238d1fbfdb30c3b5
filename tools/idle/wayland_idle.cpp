// The idle timer of a Wayland compositor: one notification object on the seat at a time, made
// anew whenever a fresh idle period is to count, since a new object's time starts at its creation.
// No object is held while programs hold the saver off.
#include "tools/idle/wayland_idle.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"

namespace idle {

namespace {

// Asks the compositor for idle notifications and passes them on to one callback. wayland_open
// connects, collects the seat and the idle protocols from the registry and makes the first timer;
// the caller then repeats flush, poll and wayland_process, and the callback runs while events are
// dispatched. Restarting and holding both go through make_timer, which works on the state shared
// here. A wayland_open that fails after connecting leaves its objects for wayland_close to free.
wl_display *display = nullptr;
wl_registry *registry = nullptr;
wl_seat *seat = nullptr;
ext_idle_notifier_v1 *notifier = nullptr;
org_kde_kwin_idle *kde_idle = nullptr;
ext_idle_notification_v1 *notification = nullptr;
org_kde_kwin_idle_timeout *kde_timeout = nullptr;
unsigned timeout_ms = 0;
bool held = false;
void (*on_idled)() = nullptr;

void notified(void *, ext_idle_notification_v1 *) {
    if (on_idled) on_idled();
}
// libwayland aborts when an event arrives whose listener entry is null, so an event of no interest
// still needs a function.
void resumed(void *, ext_idle_notification_v1 *) {}
const ext_idle_notification_v1_listener kNotificationListener = {
    .idled = notified,
    .resumed = resumed,
};

void kde_notified(void *, org_kde_kwin_idle_timeout *) {
    if (on_idled) on_idled();
}
void kde_resumed(void *, org_kde_kwin_idle_timeout *) {}
const org_kde_kwin_idle_timeout_listener kTimeoutListener = {
    .idle = kde_notified,
    .resumed = kde_resumed,
};

// Runs once for each global the compositor announces. The first of each kind is bound and later
// ones are ignored, so with several seats only the first announced is watched. Binding version 1
// limits the compositor to the events of that version.
void global(void *, wl_registry *r, uint32_t name, const char *interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(r, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !notifier)
        notifier = static_cast<ext_idle_notifier_v1 *>(
            wl_registry_bind(r, name, &ext_idle_notifier_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !kde_idle)
        kde_idle = static_cast<org_kde_kwin_idle *>(
            wl_registry_bind(r, name, &org_kde_kwin_idle_interface, 1));
}
void global_remove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener kRegistryListener = {
    .global = global,
    .global_remove = global_remove,
};

// Events still queued for a destroyed object are discarded by libwayland, so an old timer cannot
// report idle after this. Clearing both pointers lets the function run again with nothing to drop.
void drop_timer() {
    if (notification) ext_idle_notification_v1_destroy(notification);
    if (kde_timeout) org_kde_kwin_idle_timeout_release(kde_timeout);
    notification = nullptr;
    kde_timeout = nullptr;
}

// The old timer goes before held is tested, so a hold leaves none and a restart during a hold
// makes none. With timeout_ms at 600000, a restart after 7 quiet minutes moves the notice from
// minute 10 to minute 17. The else branch relies on wayland_open having found kde_idle.
void make_timer() {
    drop_timer();
    if (held) return;
    if (notifier) {
        notification = ext_idle_notifier_v1_get_idle_notification(notifier, timeout_ms, seat);
        ext_idle_notification_v1_add_listener(notification, &kNotificationListener, nullptr);
    } else {
        kde_timeout = org_kde_kwin_idle_get_idle_timeout(kde_idle, seat, timeout_ms);
        org_kde_kwin_idle_timeout_add_listener(kde_timeout, &kTimeoutListener, nullptr);
    }
}

}  // namespace

bool wayland_open(unsigned ms, void (*idled)(), std::string &error) {
    timeout_ms = ms;
    on_idled = idled;
    display = wl_display_connect(nullptr);
    if (!display) {
        const char *name = std::getenv("WAYLAND_DISPLAY");
        error = std::string("cannot connect to the Wayland compositor of WAYLAND_DISPLAY \"") +
                (name ? name : "") + "\"";
        return false;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    // The globals arrive as events, so seat, notifier and kde_idle are settled only after this
    // round trip; the checks below depend on it.
    if (wl_display_roundtrip(display) < 0) {
        error = "the Wayland compositor closed the connection";
        return false;
    }
    if (!seat) {
        error = "the Wayland compositor offers no seat (wl_seat), whose idle time is watched";
        return false;
    }
    if (!notifier && !kde_idle) {
        error =
            "the Wayland compositor offers neither ext_idle_notifier_v1 nor "
            "org_kde_kwin_idle, so it cannot say when the user is idle";
        return false;
    }
    make_timer();
    wl_display_flush(display);
    return true;
}

const char *wayland_protocol() { return notifier ? "ext_idle_notifier_v1" : "org_kde_kwin_idle"; }

int wayland_fd() { return display ? wl_display_get_fd(display) : -1; }

void wayland_flush() {
    if (display) wl_display_flush(display);
}

bool wayland_process() {
    if (!display) return false;
    // Events already read into the queue first, then what the socket holds.
    if (wl_display_dispatch_pending(display) < 0) return false;
    // Preparing fails while the queue holds events, so they are dispatched until it succeeds. From
    // then on each path must either read or cancel.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0) return false;
    // A zero wait keeps this from blocking when the caller's poll was woken by another descriptor.
    pollfd p = {wl_display_get_fd(display), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        if (p.revents & (POLLERR | POLLHUP)) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) return false;
    // EAGAIN means the socket is full: the remaining requests stay queued for a later flush, and
    // the connection still counts as alive.
    return wl_display_flush(display) >= 0 || errno == EAGAIN;
}

void wayland_restart() { make_timer(); }

void wayland_hold(bool on) {
    held = on;
    make_timer();
}

// The proxies go before the connection they belong to, and the flush sends their destroy requests
// before the disconnect. With display null again, a second call returns at once.
void wayland_close() {
    if (!display) return;
    drop_timer();
    if (notifier) ext_idle_notifier_v1_destroy(notifier);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    // org_kde_kwin_idle has no destructor request: the proxy alone goes.
    if (kde_idle) wl_proxy_destroy(reinterpret_cast<wl_proxy *>(kde_idle));
    wl_display_flush(display);
    wl_display_disconnect(display);
    notifier = nullptr;
    kde_idle = nullptr;
    seat = nullptr;
    registry = nullptr;
    display = nullptr;
}

}  // namespace idle
