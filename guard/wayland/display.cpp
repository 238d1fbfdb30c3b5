// The holder on a Wayland compositor: the connection and its globals, what the compositor must
// offer for the run asked, the order of a start (the frozen image, then the cover, then the
// drawing process) and the loop, which the X11 holder's steps for the drawing process share.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guard/wayland/wayland.h"

Wayland w;

namespace {

constexpr int64_t kCoverWait = 3000;     // for the compositor to lock or show the covers
constexpr int64_t kRestartPause = 2000;  // between drawers, once five died within a minute

void on_global(void *, wl_registry *reg, uint32_t name, const char *iface, uint32_t version) {
    auto bind = [&](const wl_interface *i, uint32_t most) {
        return wl_registry_bind(reg, name, i, version < most ? version : most);
    };
    if (!std::strcmp(iface, wl_compositor_interface.name)) {
        w.compositor = static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4));
    } else if (!std::strcmp(iface, wl_shm_interface.name)) {
        w.shm = static_cast<wl_shm *>(bind(&wl_shm_interface, 1));
    } else if (!std::strcmp(iface, wl_output_interface.name)) {
        outputs_bind(name, version);
    } else if (!std::strcmp(iface, wl_seat_interface.name)) {
        if (!w.seat) seat_bind(name, version);
    } else if (!std::strcmp(iface, zxdg_output_manager_v1_interface.name)) {
        w.xdg_outputs =
            static_cast<zxdg_output_manager_v1 *>(bind(&zxdg_output_manager_v1_interface, 2));
        for (auto &o : w.outputs) output_describe(*o);
    } else if (!std::strcmp(iface, zwlr_layer_shell_v1_interface.name)) {
        w.layer_shell = static_cast<zwlr_layer_shell_v1 *>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (!std::strcmp(iface, ext_session_lock_manager_v1_interface.name)) {
        w.lock_manager = static_cast<ext_session_lock_manager_v1 *>(
            bind(&ext_session_lock_manager_v1_interface, 1));
    } else if (!std::strcmp(iface, zwlr_screencopy_manager_v1_interface.name)) {
        w.screencopy_version = version < 3 ? version : 3;
        w.screencopy = static_cast<zwlr_screencopy_manager_v1 *>(
            bind(&zwlr_screencopy_manager_v1_interface, 3));
    }
}

void on_global_remove(void *, wl_registry *, uint32_t name) { outputs_remove(name); }

const wl_registry_listener kRegistry = {on_global, on_global_remove};

void wl_warp(int, int) {
    // A Wayland client cannot move the pointer: the drawing process's wish goes unanswered.
}

void wl_beep() {
    // The core protocol has no warning sound: it is absent rather than faked.
}

// Every object goes before the connection: the lock first (ended only when it was granted), then
// the covers, the seat and the globals.
void release() {
    if (w.lock && w.locked) {
        ext_session_lock_v1_unlock_and_destroy(w.lock);
        w.lock = nullptr;
    }
    outputs_destroy();
    seat_destroy();
    if (w.lock) ext_session_lock_v1_destroy(w.lock);
    if (w.lock_manager) ext_session_lock_manager_v1_destroy(w.lock_manager);
    if (w.layer_shell && zwlr_layer_shell_v1_get_version(w.layer_shell) >= 3)
        zwlr_layer_shell_v1_destroy(w.layer_shell);
    else if (w.layer_shell)
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(w.layer_shell));
    if (w.screencopy) zwlr_screencopy_manager_v1_destroy(w.screencopy);
    if (w.xdg_outputs) zxdg_output_manager_v1_destroy(w.xdg_outputs);
    if (w.shm) wl_shm_destroy(w.shm);
    if (w.compositor) wl_compositor_destroy(w.compositor);
    if (w.registry) wl_registry_destroy(w.registry);
    wl_display_roundtrip(w.dpy);
    wl_display_disconnect(w.dpy);
    w = Wayland{};
}

// Without the lock, and with nothing to keep, the covers go; a locked session stays locked when
// the holder is killed, as the compositor keeps it by the protocol: another run can take it over.
[[noreturn]] void end_by_signal(int sig) {
    if (g.child > 0) {
        kill(g.child, SIGKILL);
        waitpid(g.child, nullptr, 0);
        g.child = -1;
    }
    login_end();
    if (!w.locked) release();
    end_as_killed(sig);
}

[[noreturn]] void lost() {
    std::fputs("sweetsav: lost the connection to the Wayland compositor\n", stderr);
    _exit(g.protect ? 3 : 1);
}

// Events until the condition holds or the time is up; false then.
template <typename Done>
bool dispatch_until(Done done, int64_t give_up) {
    while (!done()) {
        int64_t left = give_up - now_ms();
        if (left <= 0) return false;
        while (wl_display_prepare_read(w.dpy) != 0) wl_display_dispatch_pending(w.dpy);
        wl_display_flush(w.dpy);
        pollfd p{wl_display_get_fd(w.dpy), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) > 0)
            wl_display_read_events(w.dpy);
        else
            wl_display_cancel_read(w.dpy);
        if (wl_display_dispatch_pending(w.dpy) < 0) lost();
        if (w.layout_due) layout_apply();
    }
    return true;
}

[[noreturn]] void refuse(const char *why, int code) {
    std::fprintf(stderr, "sweetsav: %s\n", why);
    std::exit(code);
}

bool connect() {
    w.dpy = wl_display_connect(nullptr);
    if (!w.dpy) {
        // An unprotected run has nothing to pretend: it goes on under X where there is one.
        const char *x = std::getenv("DISPLAY");
        if (!g.protect && x && *x) return false;
        const char *name = std::getenv("WAYLAND_DISPLAY");
        if (g.protect)
            std::fprintf(stderr,
                         "sweetsav: password protection is on, but the screen could not be locked "
                         "(the Wayland compositor \"%s\" refused the connection)\n",
                         name ? name : "");
        else
            std::fprintf(stderr, "sweetsav: the Wayland compositor \"%s\" refused the connection\n",
                         name ? name : "");
        std::exit(g.protect ? 3 : 1);
    }
    w.registry = wl_display_get_registry(w.dpy);
    wl_registry_add_listener(w.registry, &kRegistry, nullptr);
    // The globals, then what each output and the seat say of themselves.
    if (wl_display_roundtrip(w.dpy) < 0 || wl_display_roundtrip(w.dpy) < 0) lost();
    return true;
}

// What the run needs of the compositor, said in one line when it is not there. A protected run
// never shows an overlay that only looks like a lock.
void check_offers() {
    if (!w.compositor || !w.shm)
        refuse("the Wayland compositor offers no wl_compositor or wl_shm", g.protect ? 3 : 1);
    if (g.protect && !w.lock_manager)
        refuse(
            "password protection is on, but this Wayland compositor offers no "
            "ext_session_lock_v1, so the screen could not be locked",
            3);
    if (!w.layer_shell && !w.lock_manager)
        refuse(
            "this Wayland compositor offers neither zwlr_layer_shell_v1 nor ext_session_lock_v1, "
            "so the saver cannot cover the screen",
            1);
    w.use_lock = g.protect || !w.layer_shell;
}

}  // namespace

int wayland_run(int signal_fd, volatile sig_atomic_t &ending_signal) {
    int64_t start = now_ms();
    if (!connect()) return -1;
    g_hooks = DisplayHooks{wl_show,           wl_pointer_shown,     wl_warp, wl_beep,
                           wl_screen_message, wl_keyboard_send_all, release, false};
    check_offers();
    keymap_default();
    read_stored_form();
    // The outputs as they stand, before anything covers them: the drawer's first picture.
    layout_apply();
    screencopy_all();
    if (!cover_start())
        refuse("the Wayland compositor would not cover the screen", g.protect ? 3 : 1);
    bool covered = dispatch_until(
        [] { return w.finished || (w.use_lock ? w.locked && outputs_ready() : outputs_ready()); },
        now_ms() + kCoverWait);
    if (w.finished || (w.use_lock && !w.locked))
        refuse(g.protect ? "password protection is on, but the Wayland compositor did not lock the "
                           "session"
                         : "the Wayland compositor did not lock the session",
               g.protect ? 3 : 1);
    (void)covered;  // an output whose overlay is slow is shown when it comes
    const char *timing = std::getenv("SWEETSAV_GUARD_TIMING");
    if (timing && *timing == '1')
        std::fprintf(stderr, "sweetsav-guard: %s %lld ms after the start\n",
                     w.use_lock ? "locked" : "covered", static_cast<long long>(now_ms() - start));
    w.screen_due = false;  // the first drawer is told the screen as it starts

    for (;;) {
        int64_t now = now_ms();
        char drain[64];
        while (read(signal_fd, drain, sizeof drain) > 0) {}
        child_reap(now);
        if (ending_signal) end_by_signal(ending_signal);
        if (wl_display_dispatch_pending(w.dpy) < 0) lost();
        if (w.finished) {
            // The compositor ended the lock (another locker, or a protocol fault): the run is
            // no longer holding anything.
            std::fputs("sweetsav: the Wayland compositor ended the session lock\n", stderr);
            if (g.child > 0) kill(g.child, SIGKILL);
            _exit(3);
        }
        if (w.layout_due) layout_apply();
        if (w.screen_due) {
            w.screen_due = false;
            child_send(wl_screen_message());
        }
        child_read(now);
        login_poll(now);
        bool pause = g.deaths.size() >= 5 && now - g.deaths.back() < kRestartPause;
        if (g.child < 0 && !pause) child_start(now);
        child_tend(now);

        while (wl_display_prepare_read(w.dpy) != 0) wl_display_dispatch_pending(w.dpy);
        if (wl_display_flush(w.dpy) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(w.dpy);
            lost();
        }
        // A descriptor of -1 (no drawer, no check under way) is passed over by poll.
        pollfd fds[4] = {{wl_display_get_fd(w.dpy), POLLIN, 0},
                         {signal_fd, POLLIN, 0},
                         {g.channel, POLLIN, 0},
                         {login_fd(), POLLIN, 0}};
        int n = poll(fds, 4, 100);
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wl_display_read_events(w.dpy) < 0) lost();
        } else {
            wl_display_cancel_read(w.dpy);
        }
    }
}
