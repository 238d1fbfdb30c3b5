// sweetsav-idle: starts the saver when the X server's screen-saver timer, or in a Wayland session
// the compositor's idle notification, says the user is idle, when the login manager locks the
// session, and before the machine sleeps.
//
//   X server timer (xset s SECONDS) -> ScreenSaverNotify "on" -> start the saver (once)
//   Wayland (WAYLAND_DISPLAY set): ext_idle_notifier_v1 or org_kde_kwin_idle "idled" on the
//                                  seat -> start the saver (once); when it ends, a fresh
//                                  idle period counts from then
//   logind Lock / PrepareForSleep   -> start the saver (once); sleep waits until it is up
//   org.freedesktop.ScreenSaver.Inhibit on the session bus -> the server's timer suspended
//                                                           (on Wayland: no notification held)
//                                                           until the last cookie is back
//   the saver ends -> exit code 3 ("could not lock") -> say so, count a fresh idle period
//                  -> killed by a signal it was not sent by us -> start it again at once
//
// The watcher registers itself as the server's external screen saver, so the server draws no
// blanking of its own under the saver's picture, and a second watcher on the display finds the
// place taken. Programs that suspend the server's saver (video players) keep the timer off.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/idle/inhibit.h"
#include "tools/idle/logind.h"
#include "tools/idle/wayland_idle.h"

namespace {

const char kUsage[] =
    "usage: sweetsav-idle [options] [SAVER [ARG...]]\n"
    "Starts SAVER (default: sweetsav /s) when the X server's screen saver turns on after the\n"
    "idle time (in a Wayland session: when the compositor says the seat is idle), when the\n"
    "session is locked, and before the machine sleeps.\n"
    "  --delay SECONDS   set the X server's idle time first, 1 to 32767 (as xset s SECONDS);\n"
    "                    without it the server's own stands (10 minutes unless set); in a\n"
    "                    Wayland session the idle time asked of the compositor (10 minutes)\n"
    "  -h, --help        show this text and exit\n"
    "  --version         show the name and version and exit\n";

// The saver's exit code for "protection is on and the screen could not be locked".
constexpr int kCouldNotLock = 3;
// Ours when another client is the display's external screen saver: a failure, so that a
// service manager tries again later.
constexpr int kPlaceTaken = 3;
// A saver killed by a signal left the screen unlocked; it is started again at once, unless it
// was killed this often within the window, which looks like a saver that cannot run at all.
constexpr size_t kKilledLimit = 5;
constexpr long long kKilledWindowMs = 60000;
// A saver that takes its grabs does so within its first second; the sleep waits this long.
constexpr int kSleepWaitMs = 2000;
// The idle time asked of a Wayland compositor without --delay: the X server's own default.
constexpr int kWaylandDefaultDelay = 600;

Display *dpy = nullptr;
// A Wayland session (WAYLAND_DISPLAY set): the compositor's idle timer, never an X display.
bool wayland = false;
int delay_s = -1;
std::vector<std::string> saver_argv = {"sweetsav", "/s"};
pid_t saver_pid = 0;
long long saver_started_ms = 0;
// While the machine is about to sleep: when the saver counts as up and the sleep may go on.
long long sleep_deadline_ms = -1;
bool taken = false;        // the display's external screen saver belongs to someone else
bool stopping = false;     // the watcher has been told to end
pid_t terminated_pid = 0;  // the saver we ended ourselves (the session was unlocked)
std::vector<long long> killed_at;

void say(const std::string &what) { std::fprintf(stderr, "sweetsav-idle: %s\n", what.c_str()); }

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

[[noreturn]] void fail_usage(const std::string &problem) {
    std::fprintf(stderr, "sweetsav-idle: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

// A fresh idle period starts now, as after input.
void restart_idle() {
    if (wayland) {
        idle::wayland_restart();
        return;
    }
    XResetScreenSaver(dpy);
    XFlush(dpy);
}

int note_taken(Display *, XErrorEvent *e) {
    if (e->error_code == BadAccess) taken = true;
    return 0;
}

// Starts the saver unless ours still runs; a saver the user started by hand ends the new one
// at once by itself.
void start_saver() {
    if (saver_pid > 0) return;
    pid_t pid = fork();
    if (pid < 0) {
        say(std::string("cannot start the saver: ") + std::strerror(errno));
        return;
    }
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char *> av;
        for (auto &a : saver_argv) av.push_back(a.data());
        av.push_back(nullptr);
        execvp(av[0], av.data());
        std::fprintf(stderr, "sweetsav-idle: cannot run %s: %s\n", av[0], std::strerror(errno));
        _exit(127);
    }
    saver_pid = pid;
    saver_started_ms = now_ms();
}

// A saver that died of a signal it was not sent by us did not end through its password: the
// screen is unlocked, so the next saver comes at once.
void saver_killed() {
    long long now = now_ms();
    std::erase_if(killed_at, [now](long long t) { return now - t >= kKilledWindowMs; });
    killed_at.push_back(now);
    if (killed_at.size() >= kKilledLimit) {
        killed_at.clear();
        say("the saver was killed " + std::to_string(kKilledLimit) +
            " times within a minute; it starts again at the next idle time");
        restart_idle();
        return;
    }
    say("starting the saver again");
    start_saver();
}

// The saver has ended. Only its exit code tells whether the screen was ever locked.
void saver_ended(int status) {
    bool ours = saver_pid == terminated_pid;
    saver_pid = 0;
    terminated_pid = 0;
    if (sleep_deadline_ms >= 0) {
        sleep_deadline_ms = -1;
        idle::logind_release_sleep();
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCouldNotLock) {
        say("the saver could not lock the screen; it starts again at the next idle time");
        // The server's saver stays on until input; a fresh idle period starts the next try.
        restart_idle();
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 127) {
        say("the saver ended with exit code " + std::to_string(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
        say(std::string("the saver was ended by signal ") + strsignal(WTERMSIG(status)));
        if (!ours && !stopping) saver_killed();
    }
    // The compositor says idle once a period: the seat may have been idle all through the
    // saver's run, and the next start waits for an idle time from its end.
    if (wayland && saver_pid == 0) idle::wayland_restart();
}

void on_lock() { start_saver(); }

// Programs that hold the saver off through the session bus do what a video player does through
// the extension: the server's timer stands still while any of them holds a cookie. On Wayland
// no idle notification is held meanwhile, and the last cookie given back starts a fresh period.
void on_inhibit(bool held) {
    if (wayland) {
        idle::wayland_hold(held);
        return;
    }
    XScreenSaverSuspend(dpy, held ? True : False);
    XFlush(dpy);
}

void on_unlock() {
    if (saver_pid <= 0) return;
    terminated_pid = saver_pid;
    kill(saver_pid, SIGTERM);
}

void on_sleep(bool now) {
    if (!now) {
        idle::logind_hold_sleep();
        return;
    }
    start_saver();
    if (saver_pid > 0)
        sleep_deadline_ms = saver_started_ms + kSleepWaitMs;
    else
        idle::logind_release_sleep();
}

void parse_options(int argc, char **argv) {
    static const option kOptions[] = {{"delay", required_argument, nullptr, 'd'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
    int delay = -1;
    opterr = 0;
    // "+": the saver's own arguments ("/s", "-s") are not ours.
    for (int c; (c = getopt_long(argc, argv, "+h", kOptions, nullptr)) != -1;) {
        switch (c) {
        case 'd': {
            char *end = nullptr;
            errno = 0;
            long v = std::strtol(optarg, &end, 10);
            if (errno || end == optarg || *end || v < 1 || v > 32767)
                fail_usage(std::string("--delay takes 1 to 32767 seconds, not '") + optarg + "'");
            delay = static_cast<int>(v);
            break;
        }
        case 'h':
            std::fputs(kUsage, stdout);
            std::exit(0);
        case 'V':
            std::puts("sweetsav-idle (Sweetfall Hearts) " SWEETSAV_VERSION);
            std::exit(0);
        default:
            fail_usage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) saver_argv.assign(argv + optind, argv + argc);
    delay_s = delay;
    const char *w = std::getenv("WAYLAND_DISPLAY");
    wayland = w && *w;
    if (delay < 0 || wayland) return;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    int timeout, interval, blanking, exposures;
    XGetScreenSaver(dpy, &timeout, &interval, &blanking, &exposures);
    XSetScreenSaver(dpy, delay, interval, blanking, exposures);
}

// Registers the signals and both buses; the descriptor of the signals.
int watch_signals_and_buses() {
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&mask, s);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    int sig_fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    idle::logind_open({on_lock, on_unlock, on_sleep});
    idle::inhibit_open(on_inhibit);
    return sig_fd;
}

// One turn of the loop after the poll: the signals, the saver's end, both buses and the sleep.
void handle_signals_and_buses(int sig_fd) {
    signalfd_siginfo si;
    while (read(sig_fd, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
        if (si.ssi_signo != SIGCHLD) stopping = true;
    }
    for (int status; saver_pid > 0 && waitpid(saver_pid, &status, WNOHANG) == saver_pid;)
        saver_ended(status);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
    idle::logind_process();
    idle::inhibit_process();
    if (sleep_deadline_ms >= 0 && now_ms() >= sleep_deadline_ms) {
        sleep_deadline_ms = -1;
        idle::logind_release_sleep();
    }
}

// The longest the poll may wait for the buses and the sleep's deadline; -1: no limit.
int poll_timeout_ms() {
    int timeout = idle::logind_timeout_ms();
    int bus_timeout = idle::inhibit_timeout_ms();
    if (bus_timeout >= 0) timeout = timeout < 0 ? bus_timeout : std::min(timeout, bus_timeout);
    if (sleep_deadline_ms >= 0) {
        int left = static_cast<int>(std::max(0LL, sleep_deadline_ms - now_ms()));
        timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    return timeout;
}

// The watcher of a Wayland session: the compositor's idle notification on the seat.
int run_wayland() {
    std::string error;
    unsigned ms = static_cast<unsigned>(delay_s > 0 ? delay_s : kWaylandDefaultDelay) * 1000u;
    if (!idle::wayland_open(ms, start_saver, error)) {
        say(error);
        idle::wayland_close();
        return 1;
    }
    fcntl(idle::wayland_fd(), F_SETFD, FD_CLOEXEC);
    int sig_fd = watch_signals_and_buses();
    while (!stopping) {
        idle::wayland_flush();
        pollfd fds[4] = {{idle::wayland_fd(), POLLIN, 0},
                         {sig_fd, POLLIN, 0},
                         {idle::logind_fd(), idle::logind_events(), 0},
                         {idle::inhibit_fd(), idle::inhibit_events(), 0}};
        if (poll(fds, 4, poll_timeout_ms()) < 0 && errno != EINTR) break;
        if (!idle::wayland_process()) {
            say("lost the connection to the Wayland compositor");
            break;
        }
        handle_signals_and_buses(sig_fd);
    }
    idle::inhibit_close();
    idle::logind_close();
    idle::wayland_close();
    return stopping ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    parse_options(argc, argv);
    if (wayland) return run_wayland();
    if (!dpy) dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        say("cannot open the X display (is DISPLAY set?)");
        return 1;
    }
    fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);
    int event_base, error_base;
    if (!XScreenSaverQueryExtension(dpy, &event_base, &error_base)) {
        say("the X server has no MIT-SCREEN-SAVER extension");
        return 1;
    }
    ::Window root = DefaultRootWindow(dpy);
    // Only one client of the display may be its external screen saver.
    XSync(dpy, False);
    XErrorHandler previous = XSetErrorHandler(note_taken);
    XScreenSaverSetAttributes(dpy, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (taken) {
        say(std::string("another idle watcher already runs on display ") + DisplayString(dpy));
        return kPlaceTaken;
    }
    XScreenSaverSelectInput(dpy, root, ScreenSaverNotifyMask);
    XFlush(dpy);

    int sig_fd = watch_signals_and_buses();

    while (!stopping) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == event_base + ScreenSaverNotify &&
                reinterpret_cast<XScreenSaverNotifyEvent *>(&e)->state == ScreenSaverOn)
                start_saver();
        }
        pollfd fds[4] = {{ConnectionNumber(dpy), POLLIN, 0},
                         {sig_fd, POLLIN, 0},
                         {idle::logind_fd(), idle::logind_events(), 0},
                         {idle::inhibit_fd(), idle::inhibit_events(), 0}};
        if (poll(fds, 4, poll_timeout_ms()) < 0 && errno != EINTR) break;
        if (fds[0].revents & (POLLERR | POLLHUP)) break;
        handle_signals_and_buses(sig_fd);
    }
    // A running saver stays: it is what keeps the screen locked.
    idle::inhibit_close();
    idle::logind_close();
    XScreenSaverUnsetAttributes(dpy, root);
    XCloseDisplay(dpy);
    return 0;
}
