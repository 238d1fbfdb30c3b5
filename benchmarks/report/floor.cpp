// The floor of a tick on X: a client that only wakes every 50 ms and, unless told not to, sends
// a rectangle of the heart's size, through the socket (`put`) or from shared memory with no wait
// for the server to read it (`shm`). Its CPU is what no saver can go below.
// In `rects` it sends, tick after tick, the rectangles a file lists (one tick a line, "x,y,w,h"
// each), from a screen-sized image in shared memory, the way the saver sends its changes, with
// no wait for the server to read them (the saver copies a small tick's into a segment of its own
// first); nothing is drawn.
// Usage: bench_floor [wake|put|shm|rects FILE] [--rect WxH] [--seconds S]; it prints its own CPU
// per tick.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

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
    if (mode != "wake" && mode != "put" && mode != "shm" && mode != "rects") {
        std::fprintf(stderr, "usage: %s [wake|put|shm|rects FILE] [--rect WxH] [--seconds S]\n",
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
        if (mode == "rects") w = DisplayWidth(dpy, s), h = DisplayHeight(dpy, s);
        if (mode == "shm" || mode == "rects") {
            img = XShmCreateImage(dpy, DefaultVisual(dpy, s), DefaultDepth(dpy, s), ZPixmap,
                                  nullptr, &seg, w, h);
            seg.shmid =
                shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * h, IPC_CREAT | 0600);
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
    for (;;) {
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
    std::printf("%s %dx%d: %ld ticks, %.1f us of CPU a tick\n", mode.c_str(), w, h, ticks,
                static_cast<double>(own_run_ns() - run0) / 1e3 / static_cast<double>(ticks));
    if (img) {
        img->data = nullptr;
        XDestroyImage(img);
    }
    if (dpy) XCloseDisplay(dpy);
    return 0;
}
