// The floor of a tick on X: a client that only wakes every 50 ms and, unless told not to, sends
// a rectangle of the heart's size, through the socket (`put`) or from shared memory with no wait
// for the server to read it (`shm`). Its CPU is what no saver can go below.
// In `rects` it sends, tick after tick, the rectangles a file lists (one tick a line, "x,y,w,h"
// each), from a screen-sized image in shared memory, the way the saver sends its changes, with
// no wait for the server to read them (the saver copies a small tick's into a segment of its own
// first); nothing is drawn.
// In `relay` the waking and the sending are two processes on one CPU, as a saver's drawing process
// and its holder are: a child wakes, writes the rectangle into a screen-sized image in shared
// memory and says where over a socket; the parent, woken by that, sends it from that memory.
// Usage: bench_floor [wake|put|shm|relay|rects FILE] [--rect WxH] [--seconds S]; it prints its
// own CPU per tick.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t own_run_ns() {
    std::ifstream in("/proc/self/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

struct Box {
    int x, y, w, h;
};

std::vector<std::vector<Box>> read_ticks(const char *path) {
    std::vector<std::vector<Box>> ticks;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<Box> tick;
        std::istringstream words(line);
        for (std::string w; words >> w;) {
            Box b{};
            if (std::sscanf(w.c_str(), "%d,%d,%d,%d", &b.x, &b.y, &b.w, &b.h) == 4)
                tick.push_back(b);
        }
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

// Both processes on the CPU the parent is on, as the holder puts itself and its drawer.
void one_cpu() {
    int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// The relay's child: wakes every 50 ms, paints a heart-sized box of the shared image at a new
// place and tells the parent where. It ends with the parent.
[[noreturn]] void relay_child(int fd, char *image, int stride, int sw, int sh, int w, int h) {
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    int64_t next = now_ns();
    for (long ticks = 1;; ++ticks) {
        next += 50000000;
        int64_t left = next - now_ns();
        if (left > 0) poll(nullptr, 0, static_cast<int>((left + 999999) / 1000000));
        Box b{static_cast<int>((ticks * 397) % std::max(1, sw - w)),
              static_cast<int>((ticks * 211) % std::max(1, sh - h)), w, h};
        for (int row = 0; row < h; ++row)
            std::memset(image + static_cast<size_t>(b.y + row) * stride + b.x * 4,
                        static_cast<int>(ticks), static_cast<size_t>(w) * 4);
        if (send(fd, &b, sizeof b, MSG_NOSIGNAL) < 0) _exit(0);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string mode = "put";
    int w = 64, h = 50;
    double seconds = 0;  // 0: until killed
    std::vector<std::vector<Box>> replay;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "rects") && i + 1 < argc) {
            mode = argv[i];
            replay = read_ticks(argv[++i]);
        } else if (!std::strcmp(argv[i], "--rect") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &w, &h);
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            mode = argv[i];
    }
    if (mode != "wake" && mode != "put" && mode != "shm" && mode != "relay" && mode != "rects") {
        std::fprintf(stderr,
                     "usage: %s [wake|put|shm|relay|rects FILE] [--rect WxH] [--seconds S]\n",
                     argv[0]);
        return 2;
    }
    if (mode == "rects" && replay.empty()) {
        std::fprintf(stderr, "%s: no rectangles to send\n", argv[0]);
        return 2;
    }
    Display *dpy = nullptr;
    ::Window win = 0;
    GC gc = nullptr;
    XImage *img = nullptr;
    XShmSegmentInfo seg{};
    std::vector<char> pixels(static_cast<size_t>(w) * h * 4, 0x40);
    if (mode != "wake") {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) return 1;
        int s = DefaultScreen(dpy);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        win = XCreateWindow(dpy, RootWindow(dpy, s), 0, 0, DisplayWidth(dpy, s),
                            DisplayHeight(dpy, s), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect, &a);
        XMapRaised(dpy, win);
        gc = XCreateGC(dpy, win, 0, nullptr);
        int iw = w, ih = h;
        if (mode == "rects" || mode == "relay") iw = DisplayWidth(dpy, s), ih = DisplayHeight(dpy, s);
        if (mode == "rects") w = iw, h = ih;
        if (mode == "shm" || mode == "rects" || mode == "relay") {
            img = XShmCreateImage(dpy, DefaultVisual(dpy, s), DefaultDepth(dpy, s), ZPixmap,
                                  nullptr, &seg, iw, ih);
            seg.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * ih,
                               IPC_CREAT | 0600);
            seg.shmaddr = img->data = static_cast<char *>(shmat(seg.shmid, nullptr, 0));
            XShmAttach(dpy, &seg);
            shmctl(seg.shmid, IPC_RMID, nullptr);
        }
        if (mode == "put")
            img = XCreateImage(dpy, DefaultVisual(dpy, s), DefaultDepth(dpy, s), ZPixmap, 0,
                               pixels.data(), w, h, 32, w * 4);
        XSync(dpy, False);
    }
    int64_t start = now_ns(), next = start, run0 = own_run_ns();
    long ticks = 0;
    int sw = dpy ? DisplayWidth(dpy, DefaultScreen(dpy)) : 1;
    int sh = dpy ? DisplayHeight(dpy, DefaultScreen(dpy)) : 1;
    if (mode == "relay") {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return 1;
        one_cpu();
        pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(sv[0]);
            relay_child(sv[1], img->data, img->bytes_per_line, sw, sh, w, h);
        }
        close(sv[1]);
        while (seconds <= 0 || now_ns() - start < static_cast<int64_t>(seconds * 1e9)) {
            pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {sv[0], POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0) continue;
            if (fds[0].revents) {
                XEventsQueued(dpy, QueuedAfterReading);
                while (XPending(dpy)) {
                    XEvent ev;
                    XNextEvent(dpy, &ev);
                }
            }
            Box b{};
            if (!fds[1].revents || recv(sv[0], &b, sizeof b, MSG_DONTWAIT) != sizeof b) continue;
            ++ticks;
            XShmPutImage(dpy, win, gc, img, b.x, b.y, b.x, b.y, b.w, b.h, False);
            XFlush(dpy);
        }
        kill(child, SIGKILL);
    }
    for (; mode != "relay";) {
        next += 50000000;
        int64_t left = next - now_ns();
        if (left > 0) poll(nullptr, 0, static_cast<int>((left + 999999) / 1000000));
        if (seconds > 0 && now_ns() - start >= static_cast<int64_t>(seconds * 1e9)) break;
        ++ticks;
        if (!dpy) continue;
        if (mode == "rects") {
            const std::vector<Box> &tick = replay[static_cast<size_t>(ticks - 1) % replay.size()];
            for (const Box &b : tick)
                XShmPutImage(dpy, win, gc, img, b.x, b.y, b.x, b.y, b.w, b.h, False);
            XFlush(dpy);
            continue;
        }
        // A new place each tick, as a heart has.
        int x = static_cast<int>((ticks * 397) % std::max(1, sw - w));
        int y = static_cast<int>((ticks * 211) % std::max(1, sh - h));
        if (mode == "shm")
            XShmPutImage(dpy, win, gc, img, 0, 0, x, y, w, h, False);
        else
            XPutImage(dpy, win, gc, img, 0, 0, x, y, w, h);
        XFlush(dpy);
    }
    std::printf("%s %dx%d: %ld ticks, %.1f us of CPU a tick%s\n", mode.c_str(), w, h, ticks,
                static_cast<double>(own_run_ns() - run0) / 1e3 / static_cast<double>(ticks),
                mode == "relay" ? " (the sender alone)" : "");
    if (img) {
        img->data = nullptr;
        XDestroyImage(img);
    }
    if (dpy) XCloseDisplay(dpy);
    return 0;
}
