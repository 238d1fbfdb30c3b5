// A private X server per test, programs run on it with bounds on every wait, and looks at the
// screen: screenshots, the top-level windows, a recognisable background.
#include "tests/support/xvfb.h"

#include <X11/XKBlib.h>

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace sweet_test {

namespace {

using namespace std::chrono;

// Xlib's default handler ends the process on any protocol error; this one lets the failed call
// report through its return value.
int quiet_handler(Display *, XErrorEvent *) { return 0; }

// The test's own requests may race the programs under test (a window gone meanwhile).
class QuietErrors {
  public:
    // The sync comes first, so errors of earlier requests still reach the handler that was in
    // force when they were made.
    explicit QuietErrors(Display *dpy) : dpy_(dpy) {
        XSync(dpy_, False);
        prev_ = XSetErrorHandler(quiet_handler);
    }
    // Errors arrive asynchronously; without this sync one caused inside the scope could reach the
    // restored handler. The handler belongs to the whole process, so nested objects must end in
    // reverse order, as locals do.
    ~QuietErrors() {
        XSync(dpy_, False);
        XSetErrorHandler(prev_);
    }

  private:
    Display *dpy_;
    XErrorHandler prev_;
};

// Polls every 5 ms and checks at least once, even with a zero timeout. True also covers a pid that
// cannot be waited for, and then *status is not written.
bool reap(pid_t pid, milliseconds timeout, int *status) {
    auto end = steady_clock::now() + timeout;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0) return true;  // not ours, or gone already
        if (steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

}  // namespace

// Top left, top right, bottom left, bottom right: paint_quarters() and share_of_quarters() both
// index it in this order.
const uint32_t kQuarterColours[4] = {0xB03A2E, 0x2E86B0, 0x3AB02E, 0xB0A02E};

Xvfb::Xvfb(int width, int height, std::vector<std::string> extra_args) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe";
        return;
    }
    // Only the reading end closes on exec: Xvfb must inherit the writing end under the very number
    // that -displayfd names.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args = {
        "Xvfb",     "-displayfd", std::to_string(fds[1]),
        "-screen",  "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-noreset", "-nolisten",  "tcp"};
    for (auto &a : extra_args) args.push_back(a);
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> av;
        for (auto &a : args) av.push_back(a.data());
        av.push_back(nullptr);
        execvp("Xvfb", av.data());
        _exit(127);
    }
    // While this process held the writing end open, a server that dies at its start would not show
    // as end of file, and the read would last its full 20 s.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        error_ = "cannot fork";
        return;
    }
    // The function closes fds[0] itself, whatever the outcome.
    name_ = read_display_name(fds[0], seconds(20));
    if (name_.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    // Up to 100 tries with 50 ms after each failure, so at least 5 s before giving up.
    for (int i = 0; i < 100 && !conn_; ++i) {
        conn_ = XOpenDisplay(name_.c_str());
        if (!conn_) std::this_thread::sleep_for(milliseconds(50));
    }
    if (!conn_) error_ = "cannot connect to Xvfb on " + name_;
}

// The connection is closed while the server still lives, because Xlib treats a lost server as a
// fatal error. The server gets 5 s to end on SIGTERM before SIGKILL.
Xvfb::~Xvfb() {
    if (conn_) XCloseDisplay(conn_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        if (!reap(pid_, seconds(5), &status)) {
            kill(pid_, SIGKILL);
            reap(pid_, seconds(5), &status);
        }
    }
}

// The child inherits this process's environment with env laid over it; an empty value removes the
// variable. argv[0] must be a path, since execv() does not search PATH. Only standard error is
// captured, through the pipe; a failed exec shows as exit code 127.
Child::Child(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env) {
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        for (auto &[k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> av;
        for (auto a : argv) av.push_back(strdup(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    err_fd_ = fds[0];
    // Non-blocking, so drain() returns at once when the pipe is empty; close-on-exec, so programs
    // started later do not inherit it.
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFD, FD_CLOEXEC);
}

// Once status_ is set the pid has been reaped and may belong to another process, so it is left
// alone. The second kill covers a child that has not reached its setpgid() yet, when the group
// does not exist.
Child::~Child() {
    if (pid_ > 0 && !status_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int st;
        reap(pid_, seconds(5), &st);
    }
    if (err_fd_ >= 0) close(err_fd_);
}

// Takes what is in the pipe now and stops at an empty pipe, end of file or error alike.
void Child::drain() {
    if (err_fd_ < 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = read(err_fd_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<size_t>(n));
}

// An exit code is returned as it is and a signal as its negative: exit(3) gives 3, SIGKILL gives
// -9. No value means still running at the deadline or never started. The result is kept, so later
// calls return it at once.
std::optional<int> Child::wait(milliseconds timeout) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    auto end = steady_clock::now() + timeout;
    for (;;) {
        // In every round, because a child that fills the pipe would block in its write and never
        // end.
        drain();
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            // Picks up what the child wrote between the last drain and its end.
            drain();
            return status_;
        }
        if (steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// The zero wait is a single check, but it reaps an ended child and records its status, so a later
// wait() still has it.
bool Child::running() { return pid_ > 0 && !wait(milliseconds(0)); }

void Child::signal(int sig) {
    if (pid_ > 0 && !status_) kill(pid_, sig);
}

// The text up to now; the reference is to the member, which grows with later calls.
const std::string &Child::err() {
    drain();
    return err_;
}

// Tests the condition before the clock, so done() runs at least once, and once more after the last
// sleep even when that sleep overran the deadline.
bool wait_until(const std::function<bool()> &done, milliseconds timeout, milliseconds step) {
    auto end = steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

std::optional<int> run(const std::vector<std::string> &argv,
                       const std::map<std::string, std::string> &env, milliseconds timeout,
                       std::string *err) {
    // A child still running after the timeout is killed by this object's destructor on return, and
    // the caller gets no value.
    Child c(argv, env);
    auto code = c.wait(timeout);
    if (err) *err = c.err();
    return code;
}

// Reads the kernel's tick counts for the process; 0 when the entry cannot be read, as when the
// process is gone.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command stands in parentheses and may itself hold spaces and ")", so fields are counted
    // from the last ")". For "12 (a) b) S 1" the rest begins at "S", field 3.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the command: state is 3rd; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // With 100 ticks per second, 150 user and 50 system ticks make 2.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool xdotool(const std::string &display, std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return run(args, {{"DISPLAY", display}}, seconds(10)) == 0;
}

// Takes over fd and closes it. "7\n" gives ":7"; digits without the newline give "", because "1"
// could be the start of "12".
std::string read_display_name(int fd, milliseconds timeout) {
    // Xvfb writes the display number it chose, and a newline, once it listens.
    std::string number;
    auto end = steady_clock::now() + timeout;
    while (steady_clock::now() < end && number.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 100 ms, so the deadline is looked at even when nothing arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        ssize_t n = read(fd, buf, sizeof buf);
        // End of file: the server closed its end, so no number will follow.
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (number.empty() || number.find('\n') == std::string::npos) return "";
    return ":" + number.substr(0, number.find('\n'));
}

// A w of 0 means the root window. The caller owns the surface and must destroy it; null comes back
// when the window has gone or its image cannot be read, for instance because it is not viewable.
cairo_surface_t *screenshot(Display *dpy, ::Window w) {
    if (!w) w = DefaultRootWindow(dpy);
    QuietErrors quiet(dpy);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return nullptr;
    XImage *img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return nullptr;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < a.height; ++y) {
        // Rows are found by cairo's stride, and XGetPixel() deals with the layout of the X image,
        // so the two formats need not match byte for byte.
        auto *row = reinterpret_cast<uint32_t *>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < a.width; ++x)
            row[x] = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
    }
    XDestroyImage(img);
    cairo_surface_mark_dirty(s);
    return s;
}

// The coordinates are not checked: they must lie inside the surface. The top byte, which RGB24
// leaves unused, is masked off so that results compare with 0xRRGGBB constants.
uint32_t pixel_at(cairo_surface_t *s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    uint32_t v;
    // With a stride of 2560, the pixel at x 3, y 2 starts at byte 2 * 2560 + 3 * 4 = 5132.
    std::memcpy(&v, data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s) + x * 4, 4);
    return v & 0xFFFFFF;
}

::Window overlay_window(Display *dpy, ::Window root) {
    if (!root) root = DefaultRootWindow(dpy);
    QuietErrors quiet(dpy);
    ::Window r, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    // The composite overlay is missing from the root's list of children, yet the pointer query
    // names it as the child under the pointer. A child found here but not listed below is
    // therefore the overlay; the answer depends on where the pointer is.
    if (!XQueryPointer(dpy, root, &r, &child, &rx, &ry, &wx, &wy, &mask) || !child) return 0;
    ::Window parent, *kids = nullptr;
    unsigned n = 0;
    bool listed = false;
    if (XQueryTree(dpy, root, &r, &parent, &kids, &n))
        for (unsigned i = 0; i < n && !listed; ++i) listed = kids[i] == child;
    if (kids) XFree(kids);
    return listed ? 0 : child;
}

// Bottom to top: the overlay lies above the root's ordinary children, so its own children are
// appended last. on_top() relies on the last entry being the topmost.
std::vector<::Window> mapped_top_levels(Display *dpy) {
    std::vector<::Window> out = mapped_children(dpy, DefaultRootWindow(dpy));
    if (::Window cow = overlay_window(dpy)) {
        std::vector<::Window> above = mapped_children(dpy, cow);
        out.insert(out.end(), above.begin(), above.end());
    }
    return out;
}

// XQueryTree lists children bottom to top, and that order is kept. IsViewable also asks that every
// ancestor is mapped; a window that vanished since the listing fails its attribute query and is
// left out.
std::vector<::Window> mapped_children(Display *dpy, ::Window of) {
    QuietErrors quiet(dpy);
    std::vector<::Window> out;
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, of, &root, &parent, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable)
            out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
    return out;
}

namespace {

// Compares the class part of WM_CLASS, not the instance name; Xlib allocates both strings, so both
// are freed.
bool has_class(Display *dpy, ::Window w, const char *cls) {
    XClassHint ch{};
    if (!XGetClassHint(dpy, w, &ch)) return false;
    bool same = ch.res_class && std::strcmp(ch.res_class, cls) == 0;
    if (ch.res_name) XFree(ch.res_name);
    if (ch.res_class) XFree(ch.res_class);
    return same;
}

// The mapped windows of that class at or below `of`, bottom to top.
void find_class_below(Display *dpy, ::Window of, const char *cls, std::vector<::Window> &out) {
    // Depth first, a window before those inside it. A match is searched further too, while
    // anything below an unmapped window is passed over.
    for (::Window w : mapped_children(dpy, of)) {
        if (has_class(dpy, w, cls)) out.push_back(w);
        find_class_below(dpy, w, cls, out);
    }
}

}  // namespace

std::vector<::Window> windows_of_class_below(Display *dpy, ::Window of, const char *cls) {
    std::vector<::Window> out;
    QuietErrors quiet(dpy);
    // The search starts with the children of `of`, so that window itself is not tested.
    find_class_below(dpy, of, cls, out);
    return out;
}

std::vector<::Window> windows_of_class(Display *dpy, const char *cls) {
    std::vector<::Window> out;
    QuietErrors quiet(dpy);
    for (::Window w : mapped_top_levels(dpy))
        if (has_class(dpy, w, cls)) out.push_back(w);
    // Matches among the top levels win; only when there are none are the windows inside them
    // searched.
    if (!out.empty()) return out;
    // A protected saver draws inside the guard's window, which lies on the composite overlay
    // (or on the root where there is none).
    for (::Window w : mapped_top_levels(dpy)) find_class_below(dpy, w, cls, out);
    return out;
}

// A window without a name gives "", the same as one with an empty name.
std::string title_of(Display *dpy, ::Window w) {
    char *name = nullptr;
    std::string out;
    if (XFetchName(dpy, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

::Window window_titled(Display *dpy, const std::string &title) {
    // Goes bottom to top, so of several windows with this title the lowest is returned; 0 when
    // there is none.
    for (::Window w : mapped_top_levels(dpy))
        if (title_of(dpy, w) == title) return w;
    return 0;
}

// Without the keyboard extension it returns early and event_ keeps its initial value. The
// assignment comes last, after the bell events have been selected and the server has handled the
// request.
BellCounter::BellCounter(Display *dpy) : dpy_(dpy) {
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, nullptr, &event, &error, &major, &minor)) return;
    XkbSelectEvents(dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(dpy, False);
    event_ = event;
}

// Takes every pending event off the connection and drops those that are not bells, so a test that
// needs other events must use another connection. All XKB events share one type, hence the second
// look at xkb_type.
int BellCounter::count() {
    while (ok() && XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == event_ && reinterpret_cast<XkbAnyEvent *>(&ev)->xkb_type == XkbBellNotify)
            ++bells_;
    }
    return bells_;
}

void BellCounter::reset() {
    // Bells already waiting are read first, or they would be counted after the reset.
    count();
    bells_ = 0;
}

// True when the topmost mapped window is w or one of its ancestors, so a window nested deep inside
// the top one counts as well.
bool on_top(Display *dpy, ::Window w) {
    QuietErrors quiet(dpy);
    auto holds = [&](::Window top) {
        // Climbs from w parent by parent; the root's parent is 0, which ends the loop.
        for (::Window v = w; v;) {
            if (v == top) return true;
            ::Window root, parent, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(dpy, v, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
            v = parent;
        }
        return false;
    };
    auto tops = mapped_top_levels(dpy);
    return !tops.empty() && holds(tops.back());
}

::Window wait_for_saver(Display *dpy, Child &saver) {
    ::Window found = 0;
    // Ends early when the saver has exited, so a crash does not cost the full 10 s; the result is
    // 0 then. With several matching windows the last, uppermost one is taken.
    wait_until(
        [&] {
            auto w = windows_of_class(dpy, "WindowsScreenSaverClass");
            if (!w.empty()) found = w.back();
            return found != 0 || !saver.running();
        },
        seconds(10));
    return found;
}

void paint_quarters(Display *dpy, ::Window w, int width, int height) {
    Pixmap p = XCreatePixmap(dpy, w, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             static_cast<unsigned>(DefaultDepth(dpy, DefaultScreen(dpy))));
    GC gc = XCreateGC(dpy, p, 0, nullptr);
    // The right and lower parts take the odd pixel: a width of 1025 gives 512 on the left and 513
    // on the right.
    int hw = width / 2, hh = height / 2;
    int xs[4] = {0, hw, 0, hw}, ys[4] = {0, 0, hh, hh};
    for (int i = 0; i < 4; ++i) {
        XSetForeground(dpy, gc, kQuarterColours[i]);
        XFillRectangle(dpy, p, gc, xs[i], ys[i], static_cast<unsigned>(i % 2 ? width - hw : hw),
                       static_cast<unsigned>(i < 2 ? hh : height - hh));
    }
    // As the window's background it comes back whenever something above it goes away.
    XSetWindowBackgroundPixmap(dpy, w, p);
    // Setting a background does not repaint by itself; clearing the window shows it now.
    XClearWindow(dpy, w);
    XFreeGC(dpy, gc);
    // The server keeps the pixmap for as long as the window uses it as background, so this
    // client's handle can go.
    XFreePixmap(dpy, p);
    XSync(dpy, False);
}

// The share of sampled pixels that still show paint_quarters(): 1 when the samples are all
// uncovered, -1 without a screenshot. step must be positive, and width and height above 2 and no
// larger than the screen, as pixel_at() checks no bounds.
double share_of_quarters(Display *dpy, int width, int height, int step) {
    cairo_surface_t *shot = screenshot(dpy);
    if (!shot) return -1;
    int same = 0, all = 0;
    for (int y = 2; y < height; y += step)
        for (int x = 2; x < width; x += step) {
            // On 800 by 600, the point (500, 100) gives 1 + 0 = 1, top right, and (500, 400) gives
            // 1 + 2 = 3, bottom right. The halves are rounded as in paint_quarters(), so the
            // borders agree.
            int q = (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0);
            same += pixel_at(shot, x, y) == kQuarterColours[q];
            ++all;
        }
    cairo_surface_destroy(shot);
    return static_cast<double>(same) / all;
}

bool set_screen_size(Display *dpy, int width, int height) {
    ::Window root = DefaultRootWindow(dpy);
    XRRScreenResources *res = XRRGetScreenResources(dpy, root);
    if (!res || res->ncrtc < 1 || res->noutput < 1) {
        if (res) XRRFreeScreenResources(res);
        return false;
    }
    // The monitor needs a mode of that size; the screen then takes the size.
    std::string name = std::to_string(width) + "x" + std::to_string(height) + "-test";
    XRRModeInfo mode{};
    mode.width = static_cast<unsigned>(width);
    mode.height = static_cast<unsigned>(height);
    // The refresh rate is the clock divided by hTotal * vTotal, here 60 Hz. For 800 by 600 that is
    // 60 * 900 * 650 = 35,100,000.
    mode.dotClock =
        60UL * static_cast<unsigned long>(width + 100) * static_cast<unsigned long>(height + 50);
    mode.hTotal = static_cast<unsigned>(width + 100);
    mode.vTotal = static_cast<unsigned>(height + 50);
    // Only a pointer into name, which must therefore outlive the call that creates the mode.
    mode.name = name.data();
    mode.nameLength = static_cast<unsigned>(name.size());
    QuietErrors quiet(dpy);
    RRMode id = XRRCreateMode(dpy, root, &mode);
    XRRAddOutputMode(dpy, res->outputs[0], id);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, root, &a);
    // 960 pixels are 10 inches, so 254 mm; 800 pixels give 211, rounded down.
    int mm_w = width * 254 / 960, mm_h = height * 254 / 960;  // 96 dots per inch
    // The monitor's area must fit inside the screen at each step, so the screen grows before the
    // new mode is set and shrinks only after it.
    bool grow = width > a.width || height > a.height;
    if (grow) XRRSetScreenSize(dpy, root, width, height, mm_w, mm_h);
    Status st = XRRSetCrtcConfig(dpy, res, res->crtcs[0], CurrentTime, 0, 0, id, RR_Rotate_0,
                                 res->outputs, 1);
    if (!grow) XRRSetScreenSize(dpy, root, width, height, mm_w, mm_h);
    XRRFreeScreenResources(res);
    XSync(dpy, False);
    // Errors are silenced here and setting the screen size returns nothing, so success is judged
    // by the size the root window really has.
    XGetWindowAttributes(dpy, root, &a);
    return st == RRSetConfigSuccess && a.width == width && a.height == height;
}

// test_env.cpp sets the variable while the program starts, unless the environment already has it;
// without it the path is relative to the current folder.
std::string build_path(const std::string &relative) {
    const char *dir = std::getenv("SWEETSAV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

}  // namespace sweet_test
