// sweetsav-guard: holds the screen for every run of the saver. It alone talks to the X server:
// it covers every screen and keeps both grabs on the root, shows the frames that the drawing
// process (its child, connected to no display) paints into shared memory, and hands it the
// input. Protected, the run ends only on the drawer's word that the right password was given;
// a drawer that dies is replaced, and after five deaths in a minute the holder asks for the
// password itself. Started by sweetsav as:
//   sweetsav-guard <saver> <settings file> <lock fd> <protected: 0 or 1>
#include <X11/Xlib-xcb.h>
#include <X11/cursorfont.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guard/holder.h"

Holder g;

namespace {

int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_ending_signal = 0;  // SIGTERM, SIGINT or SIGHUP, once one came

void on_signal(int sig) {
    int saved = errno;
    if (sig != SIGCHLD) g_ending_signal = sig;
    char b = 1;
    ssize_t n = write(g_signal_pipe[1], &b, 1);
    (void)n;
    errno = saved;
}

// SIGTERM, SIGINT and SIGHUP end the run, seen by the caller as killed by that signal (a
// session that logs out sends them; SIGKILL would end the holder all the same). Every other
// signal a session can send is ignored; a real fault still ends the holder, since the kernel
// forces the default for those.
void harden() {
    // The caller started sweetsav, and finds the run by that name in the process list.
    prctl(PR_SET_NAME, "sweetsav", 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) std::exit(3);
    struct sigaction ign {
    }, handled{};
    ign.sa_handler = SIG_IGN;
    handled.sa_handler = on_signal;
    handled.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        bool ours = sig == SIGCHLD || sig == SIGTERM || sig == SIGINT || sig == SIGHUP;
        sigaction(sig, ours ? &handled : &ign, nullptr);
    }
}

// The screen is given back before the signal's default action ends the process.
[[noreturn]] void end_by_signal(int sig) {
    if (g.child > 0) {
        kill(g.child, SIGKILL);
        waitpid(g.child, nullptr, 0);
        g.child = -1;
    }
    forget_typed();
    login_end();
    grabs_release();
    covers_release();
    XCloseDisplay(g.dpy);
    end_as_killed(sig);
}

// A protected start says why it could not lock, with the exit code of a refused lock; an
// unprotected one has nothing to keep and ends quietly.
[[noreturn]] void fail(const char *why) {
    if (g.protect)
        std::fprintf(
            stderr,
            "sweetsav: password protection is on, but the screen could not be locked (%s)\n", why);
    std::exit(g.protect ? 3 : 0);
}

int on_x_error(Display *, XErrorEvent *) { return 0; }

[[noreturn]] int on_x_io_error(Display *) {
    std::fputs("sweetsav: lost the connection to the X display\n", stderr);
    _exit(1);
}

bool parse_int(const char *s, long lo, long hi, int &out) {
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

[[noreturn]] void no_display() {
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        std::fputs(
            "sweetsav: DISPLAY is not set, so there is no X display to show the saver on; to get "
            "a picture without a display, use sweetsav-snapshot\n",
            stderr);
    else
        std::fprintf(stderr,
                     "sweetsav: the X display \"%s\" refused the connection; to get a picture "
                     "without a display, use sweetsav-snapshot\n",
                     name);
    std::exit(1);
}

void open_display() {
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
    g.dpy = XOpenDisplay(nullptr);
    if (!g.dpy) no_display();
    fcntl(ConnectionNumber(g.dpy), F_SETFD, FD_CLOEXEC);
    g.xcb = XGetXCBConnection(g.dpy);
    g.screen = DefaultScreen(g.dpy);
    g.root = RootWindow(g.dpy, g.screen);
    g.visual = DefaultVisual(g.dpy, g.screen);
    g.depth = DefaultDepth(g.dpy, g.screen);
    XGCValues gv{};
    gv.graphics_exposures = False;
    g.gc = XCreateGC(g.dpy, g.root, GCGraphicsExposures, &gv);
    static char empty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(g.dpy, g.root, empty, 1, 1);
    XColor black{};
    g.invisible = XCreatePixmapCursor(g.dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(g.dpy, blank);
    g.arrow = XCreateFontCursor(g.dpy, XC_left_ptr);
    g.grab_cursor = g.invisible;
}

// The server's events: those Xlib holds, and when the socket has more, those too.
void read_x(bool socket_ready) {
    if (socket_ready) XEventsQueued(g.dpy, QueuedAfterReading);
    while (XEventsQueued(g.dpy, QueuedAlready)) {
        XEvent ev;
        XNextEvent(g.dpy, &ev);
        // Another client's XSendEvent is never obeyed: only the server's own events count.
        if (ev.xany.send_event) continue;
        switch (ev.type) {
        case KeyPress:
        case KeyRelease:
        case MotionNotify:
        case ButtonPress:
        case ButtonRelease:
            handle_input(ev);
            break;
        default:
            handle_structure(ev);
            handle_compositor(ev);
            handle_screen_event(ev);
            handle_keyboard_event(ev);
        }
    }
}

// What a batch of events left to do, once.
void settle() {
    if (g.screen_due) handle_screen_change();
    if (g.keymap_due) keyboard_update();
    if (g.repaint_due) {
        g.repaint_due = false;
        if (g.fallback)
            show_prompt();
        else
            frame_show_all();
    }
}

}  // namespace

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char **argv) {
    harden();
    int lock_fd = -1, protect = 1;
    // Without the fourth argument a run is protected: the stricter of the two.
    if ((argc != 4 && argc != 5) || !argv[1][0] || !parse_int(argv[3], -1, 65535, lock_fd) ||
        (argc == 5 && !parse_int(argv[4], 0, 1, protect))) {
        std::fputs("usage: sweetsav-guard <saver> <settings file> <lock fd> <protected: 0 or 1>\n",
                   stderr);
        return 3;
    }
    // The instance lock stays with the holder; its children need not hold it.
    if (lock_fd >= 0) fcntl(lock_fd, F_SETFD, FD_CLOEXEC);
    g.program = argv[1];
    g.ini = argv[2];
    g.protect = protect == 1;

    // Inside a Wayland session the compositor itself holds the screen, XWayland or not.
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        int code = wayland_run(g_signal_pipe[0], g_ending_signal);
        if (code >= 0) return code;
    }

    open_display();
    int64_t give_up = now_ms() + 1000;
    // The screen as it stands, before anything covers it: the drawer's first picture.
    if (!frame_make(DisplayWidth(g.dpy, g.screen), DisplayHeight(g.dpy, g.screen)))
        fail("no memory for the screen's picture");
    frame_capture();
    keyboard_setup();
    monitors_setup();
    read_stored_form();
    std::string error;
    if (!covers_make(error)) fail(error.c_str());
    if (!grabs_take(give_up)) fail("the keyboard or pointer is held by another program");
    XFlush(g.dpy);

    // Each turn reads only what poll said holds something (everything, the first time): an idle
    // tick of the hearts costs the holder its wake-up, the drawer's message and the put.
    bool x_ready = true, signal_ready = true, channel_ready = true;
    for (;;) {
        int64_t now = now_ms();
        if (signal_ready) {
            char drain[64];
            while (read(g_signal_pipe[0], drain, sizeof drain) > 0) {}
            child_reap(now);
        }
        if (g_ending_signal) end_by_signal(g_ending_signal);
        read_x(x_ready);
        if (channel_ready) child_read(now);
        login_poll(now);
        if (g.child < 0 && !g.fallback) child_start(now);
        child_tend(now);
        settle();
        grabs_keep(now);
        if (g.fallback && g.wait_until > now) show_prompt();
        XFlush(g.dpy);

        // A descriptor of -1 is passed over by poll.
        pollfd fds[4] = {{ConnectionNumber(g.dpy), POLLIN, 0},
                         {g_signal_pipe[0], POLLIN, 0},
                         {g.channel, POLLIN, 0},
                         {login_fd(), POLLIN, 0}};
        int64_t timeout = g.fallback && g.wait_until > now ? 250 : 100;
        // A check of grabs we hold waits for the next turn; one lost is retried on time.
        if (!g.grabbed) timeout = std::clamp<int64_t>(g.next_regrab - now, 0, timeout);
        // Events Xlib already holds (read along with a reply) are handled before any wait.
        if (XEventsQueued(g.dpy, QueuedAlready)) {
            x_ready = true;
            signal_ready = channel_ready = false;
            continue;
        }
        // A channel made since the last turn (a new drawing process) is read at once.
        int channel_before = g.channel;
        if (poll(fds, 4, static_cast<int>(timeout)) < 0) fds[0].revents = fds[1].revents = 0;
        x_ready = fds[0].revents != 0;
        signal_ready = fds[1].revents != 0;
        channel_ready = fds[2].revents != 0 || g.channel != channel_before;
    }
}
