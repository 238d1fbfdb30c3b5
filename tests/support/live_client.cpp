// The live client's process: its window, the keys it reports on a pipe ('K' for each, 'R' once
// it is focused), and the colour cycle that SIGUSR1 starts.
#include "tests/support/live_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/xvfb.h"

namespace sweet_test {
namespace {

// The type that a signal handler may write while the main loop reads it.
volatile sig_atomic_t g_cycle = 0;

// Runs in the forked child and never returns. It leaves by _exit, which skips the exit handlers
// and the stdio buffers inherited from the test program.
[[noreturn]] void RunLiveClient(const std::string &display, LiveClientOptions options, int out) {
    // Installed before 'R' is written: until then SIGUSR1 would end the process, so
    // start_cycling() belongs after ready() has returned true.
    signal(SIGUSR1, [](int) { g_cycle = 1; });
    Display *d = XOpenDisplay(display.c_str());
    if (!d) _exit(1);
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), kLiveClientX, kLiveClientY,
                                     kLiveClientSize, kLiveClientSize, 0, 0, kLiveClientStill);
    long mask = KeyPressMask | StructureNotifyMask;
    if (options.override_redirect) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    } else {
        mask |= ExposureMask;
    }
    XSelectInput(d, w, mask);
    XMapRaised(d, w);
    // X refuses the focus to a window that is not viewable, so the map must be reported first.
    for (XEvent ev;;) {
        XNextEvent(d, &ev);
        if (ev.type == MapNotify) break;
    }
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    // The round trip makes the server handle the focus request before 'R' reports it.
    XSync(d, False);
    if (write(out, "R", 1) != 1) _exit(1);
    for (unsigned i = 0;; ++i) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        // The timeout paces the colours, but an X event or the signal ends the wait early, so a
        // change may come sooner than period_ms.
        poll(&p, 1, options.period_ms);
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == KeyPress && write(out, "K", 1) != 1) _exit(1);
        }
        if (g_cycle) {
            XSetWindowBackground(d, w, kLiveClientColours[i % std::size(kLiveClientColours)]);
            // A new background shows only once the window is cleared with it.
            XClearWindow(d, w);
            XFlush(d);
        }
    }
}

}  // namespace

std::optional<bool> live_client_shows(Display *dpy) {
    cairo_surface_t *s = screenshot(dpy);
    if (!s) return std::nullopt;
    bool seen = false;
    // Tests every eighth pixel both ways, 20 x 20 points, and stops at the first hit; the client
    // fills its whole square with one colour, so a coarse grid finds it.
    for (int y = kLiveClientY; y < kLiveClientY + kLiveClientSize && !seen; y += 8)
        for (int x = kLiveClientX; x < kLiveClientX + kLiveClientSize && !seen; x += 8) {
            uint32_t p = pixel_at(s, x, y);
            for (uint32_t c : kLiveClientColours) seen |= p == c;
        }
    cairo_surface_destroy(s);
    return seen;
}

LiveClient::LiveClient(const std::string &display, LiveClientOptions options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        RunLiveClient(display, options, fds[1]);
    }
    // With the parent's copy of the write end closed, only the child holds the pipe open for
    // writing.
    close(fds[1]);
    fd_ = fds[0];
    fcntl(fd_, F_SETFL, O_NONBLOCK);
}

LiveClient::~LiveClient() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Collects the killed child, so that no zombie stays behind.
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
}

bool LiveClient::ready() {
    return wait_until(
        [&] {
            read_pipe();
            return ready_;
        },
        std::chrono::seconds(10));
}

void LiveClient::start_cycling() { kill(pid_, SIGUSR1); }

int LiveClient::keys() {
    read_pipe();
    return keys_;
}

// The pipe does not block: read gives -1 once it is empty and 0 once the child is gone, and either
// ends the loop.
void LiveClient::read_pipe() {
    char buf[256];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) buf[i] == 'R' ? void(ready_ = true) : void(++keys_);
}

}  // namespace sweet_test
