// sweetsav-guard: holds the screen for a protected run. It covers the screen and keeps both
// grabs; the saver runs as its child, drawing inside the guard's window and taking its input
// from the guard's channel. The run ends only on the child's word that the right password was
// given; a child that dies is replaced, and after five deaths in a minute the guard asks for the
// password itself. Started by sweetsav as: sweetsav-guard <saver> <settings file> <lock fd>.
#include <X11/XKBlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "guard/channel.h"
#include "guard/guard.h"

namespace {

constexpr int64_t kPingEvery = 1000;
constexpr int64_t kSilenceLimit = 5000;  // a child that answers nothing for this long is dead
constexpr int64_t kDeathWindow = 60000;
constexpr size_t kDeathsToGiveUp = 5;

int g_sigchld_pipe[2] = {-1, -1};
volatile sig_atomic_t g_terminate = 0;
Guard g;
int64_t g_died_at = -1;  // when the last child died, for the timing note
bool g_timing = false;

void on_signal(int sig) {
    int saved = errno;
    if (sig != SIGCHLD) g_terminate = 1;
    char b = 1;
    ssize_t n = write(g_sigchld_pipe[1], &b, 1);
    (void)n;
    errno = saved;
}

// SIGTERM, SIGINT and SIGHUP end the run as they end an unprotected saver (a session that
// logs out sends them; SIGKILL, which nothing can refuse, would end the guard all the same).
// Every other signal a session can send is ignored; a real fault still ends the guard, since the
// kernel forces the default for those.
void harden() {
    // The caller started sweetsav, and finds the run by that name in the process list.
    prctl(PR_SET_NAME, "sweetsav", 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    if (pipe2(g_sigchld_pipe, O_CLOEXEC | O_NONBLOCK) != 0) std::exit(3);
    struct sigaction ign {
    }, chld{};
    ign.sa_handler = SIG_IGN;
    chld.sa_handler = on_signal;
    chld.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        bool handled = sig == SIGCHLD || sig == SIGTERM || sig == SIGINT || sig == SIGHUP;
        sigaction(sig, handled ? &chld : &ign, nullptr);
    }
}

// The same line and exit code as the saver's own when it cannot lock.
[[noreturn]] void fail(const char *why) {
    std::fprintf(stderr,
                 "sweetsav: password protection is on, but the screen could not be locked (%s)\n",
                 why);
    std::exit(3);
}

int on_x_error(Display *, XErrorEvent *) { return 0; }

[[noreturn]] int on_x_io_error(Display *) {
    std::fputs("sweetsav: lost the connection to the X display\n", stderr);
    _exit(1);
}

void send(const guard_channel::Message &m) {
    if (g.channel < 0) return;
    uint8_t buf[guard_channel::kSize];
    guard_channel::encode(m, buf);
    // A child too slow to read loses the input; the guard never waits for it.
    ssize_t n = ::send(g.channel, buf, sizeof buf, MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)n;
}

void start_child(int64_t now) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
    char window[32];
    std::snprintf(window, sizeof window, "0x%lx", g.win);
    pid_t guard_pid = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (getppid() != guard_pid) _exit(1);
        if (sv[1] == 3)
            fcntl(3, F_SETFD, 0);
        else if (dup2(sv[1], 3) != 3)
            _exit(1);
        setenv("SWEETSAV_GUARD_FD", "3", 1);
        setenv("SWEETSAV_GUARD_WINDOW", window, 1);
        execl(g.program.c_str(), g.program.c_str(), "/s", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(sv[1]);
    if (pid < 0) {
        close(sv[0]);
        return;
    }
    fcntl(sv[0], F_SETFL, O_NONBLOCK);
    g.child = pid;
    g.channel = sv[0];
    g.child_started = g.last_heard = now;
    g.next_ping = now + kPingEvery;
    g.child_framed = false;
}

void child_gone(int64_t now) {
    show_pointer(g, false);  // the dialog it was shown over is gone
    if (g.channel >= 0) close(g.channel);
    g.channel = -1;
    g.child = -1;
    g_died_at = now;
    g.deaths.push_back(now);
    while (!g.deaths.empty() && now - g.deaths.front() > kDeathWindow) g.deaths.pop_front();
    if (g.deaths.size() >= kDeathsToGiveUp) {
        g.fallback = true;
        read_stored_form(g);
        show_prompt(g);
    }
}

void read_channel(int64_t now);

void reap(int64_t now) {
    char buf[64];
    while (read(g_sigchld_pipe[0], buf, sizeof buf) > 0) {}
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        if (pid == g.child) {
            // A saver ends itself right after its verdict: what it said before it died is
            // heard first, or the right password would only bring a new saver. Its number is
            // forgotten first, since once reaped it may belong to another process.
            g.child = -1;
            read_channel(now);
            child_gone(now);
        }
}

// Ends the run: on the child's verdict, or on a signal that ends the session's programs.
[[noreturn]] void unlock() {
    // The saver closes itself after its verdict; it gets a moment, then it is ended.
    if (g.child > 0) {
        pid_t done = 0;
        for (int i = 0; i < 100 && !g_terminate && !done; ++i) {
            done = waitpid(g.child, nullptr, WNOHANG);
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done) {
            kill(g.child, SIGKILL);
            waitpid(g.child, nullptr, 0);
        }
    }
    forget_typed(g);
    uncover(g);
    XCloseDisplay(g.dpy);
    std::exit(0);
}

void read_channel(int64_t now) {
    while (g.channel >= 0) {
        uint8_t buf[guard_channel::kSize + 1];
        ssize_t n = recv(g.channel, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) return;  // nothing more now
        if (n == 0) {
            // The child let go of the channel: it is ending; its exit is reaped.
            close(g.channel);
            g.channel = -1;
            return;
        }
        guard_channel::Message m;
        if (!guard_channel::parse(buf, static_cast<size_t>(n), m) ||
            guard_channel::from_guard(m.kind)) {
            if (g.child > 0) kill(g.child, SIGKILL);  // a child that talks nonsense is not trusted
            return;
        }
        g.last_heard = now;
        if (m.kind == guard_channel::Kind::Verdict) unlock();
        if (m.kind == guard_channel::Kind::Pointer) show_pointer(g, m.code == 1);
        if (m.kind == guard_channel::Kind::Frame && !g.child_framed) {
            g.child_framed = true;
            if (g_timing && g_died_at >= 0)
                std::fprintf(stderr, "sweetsav-guard: first frame %lld ms after the death\n",
                             static_cast<long long>(now - g_died_at));
        }
    }
}

uint16_t clamp_coord(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 32767 ? 32767 : v); }

void forward(XEvent &ev) {
    guard_channel::Message m;
    switch (ev.type) {
    case KeyPress:
    case KeyRelease:
        m.kind = guard_channel::Kind::Key;
        m.code = static_cast<uint8_t>(ev.xkey.keycode);
        m.down = ev.type == KeyPress;
        m.state = static_cast<uint16_t>(ev.xkey.state & 0x7FFF);
        m.x = static_cast<int16_t>(clamp_coord(ev.xkey.x_root));
        m.y = static_cast<int16_t>(clamp_coord(ev.xkey.y_root));
        break;
    case MotionNotify:
        // Only the latest place of a run of movements matters.
        while (XEventsQueued(g.dpy, QueuedAlready)) {
            XEvent next;
            XPeekEvent(g.dpy, &next);
            if (next.type != MotionNotify || next.xany.send_event) break;
            XNextEvent(g.dpy, &ev);
        }
        m.kind = guard_channel::Kind::Motion;
        m.state = static_cast<uint16_t>(ev.xmotion.state & 0x7FFF);
        m.x = static_cast<int16_t>(clamp_coord(ev.xmotion.x_root));
        m.y = static_cast<int16_t>(clamp_coord(ev.xmotion.y_root));
        break;
    case ButtonPress:
    case ButtonRelease:
        if (ev.xbutton.button < 1 || ev.xbutton.button > 7) return;
        m.kind = guard_channel::Kind::Button;
        m.code = static_cast<uint8_t>(ev.xbutton.button);
        m.down = ev.type == ButtonPress;
        m.state = static_cast<uint16_t>(ev.xbutton.state & 0x7FFF);
        m.x = static_cast<int16_t>(clamp_coord(ev.xbutton.x_root));
        m.y = static_cast<int16_t>(clamp_coord(ev.xbutton.y_root));
        break;
    default:
        return;
    }
    send(m);
}

void read_x() {
    while (XPending(g.dpy)) {
        XEvent ev;
        XNextEvent(g.dpy, &ev);
        // Another client's XSendEvent is never obeyed: only the server's own events count.
        if (ev.xany.send_event) continue;
        switch (ev.type) {
        case KeyPress:
        case KeyRelease:
            if (g.fallback) {
                if (ev.type == KeyPress && prompt_key(g, ev.xkey)) unlock();
            } else {
                forward(ev);
            }
            break;
        case MotionNotify:
        case ButtonPress:
        case ButtonRelease:
            if (!g.fallback) forward(ev);
            break;
        case Expose:
            if (g.fallback && ev.xexpose.count == 0) show_prompt(g);
            break;
        default:
            handle_structure(g, ev);
        }
    }
}

bool parse_fd(const char *s, int &fd) {
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < -1 || v > 65535) return false;
    fd = static_cast<int>(v);
    return true;
}

}  // namespace

int64_t guard_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char **argv) {
    harden();
    int lock_fd = -1;
    if (argc != 4 || !argv[1][0] || !parse_fd(argv[3], lock_fd)) {
        std::fputs("usage: sweetsav-guard <saver> <settings file> <lock fd>\n", stderr);
        return 3;
    }
    // The instance lock stays with the guard; its children need not hold it.
    if (lock_fd >= 0) fcntl(lock_fd, F_SETFD, FD_CLOEXEC);
    g.program = argv[1];
    g.ini = argv[2];
    const char *timing = std::getenv("SWEETSAV_GUARD_TIMING");
    g_timing = timing && *timing == '1';

    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
    g.dpy = XOpenDisplay(nullptr);
    if (!g.dpy) {
        // As the saver says it without a display: nothing was there to lock.
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name)
            std::fputs(
                "sweetsav: DISPLAY is not set, so there is no X display to show the saver "
                "on; to get a picture without a display, use sweetsav-snapshot\n",
                stderr);
        else
            std::fprintf(stderr,
                         "sweetsav: the X display \"%s\" refused the connection; to get a "
                         "picture without a display, use sweetsav-snapshot\n",
                         name);
        return 1;
    }
    fcntl(ConnectionNumber(g.dpy), F_SETFD, FD_CLOEXEC);
    // Held keys repeat as presses alone, as the saver has always seen them.
    XkbSetDetectableAutoRepeat(g.dpy, True, nullptr);
    read_stored_form(g);
    std::string error;
    if (!cover_screen(g, error)) fail(error.c_str());
    XFlush(g.dpy);

    for (;;) {
        int64_t now = guard_now_ms();
        reap(now);
        if (g_terminate) unlock();
        read_x();
        read_channel(now);
        if (g.child < 0 && !g.fallback) start_child(now);
        if (g.child > 0) {
            if (now - g.last_heard > kSilenceLimit) kill(g.child, SIGKILL);
            if (now >= g.next_ping && g.channel >= 0) {
                guard_channel::Message ping;
                ping.kind = guard_channel::Kind::Ping;
                ping.serial = ++g.ping_serial;
                send(ping);
                g.next_ping = now + kPingEvery;
            }
        }
        keep_grabs(g, now);
        if (g.fallback && g.wait_until > now) show_prompt(g);
        XFlush(g.dpy);

        pollfd fds[3] = {{ConnectionNumber(g.dpy), POLLIN, 0},
                         {g_sigchld_pipe[0], POLLIN, 0},
                         {g.channel, POLLIN, 0}};
        int timeout = g.fallback && g.wait_until > now ? 250 : 100;
        timeout = static_cast<int>(std::clamp<int64_t>(g.next_regrab - now, 0, timeout));
        if (!XPending(g.dpy)) poll(fds, g.channel >= 0 ? 3 : 2, timeout);
    }
}
