// The connection to the X server: opening it, its error handlers, the visual, the resolution,
// and the pipe through which SIGTERM, SIGINT and SIGHUP become events (SIGPIPE is ignored).
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backends/x11/input_method.h"
#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

namespace {

ErrorTrap *g_trap = nullptr;
int g_trap_code = 0;
::Window g_watched = 0;
bool g_watched_failed = false;
int g_signal_pipe[2] = {-1, -1};

// Xlib's default handler would end the process; returning from this one lets the program go on.
int on_error(Display *, XErrorEvent *e) {
    if (g_trap) {
        // Only the first error is kept, as later ones are often just its consequences.
        if (!g_trap_code) g_trap_code = e->error_code;
        return 0;
    }
    // Outside a trap an error is a request that raced another client (a window gone before
    // our change reached it): harmless, except that the adopted window being gone ends the run.
    if (g_watched && e->resourceid == g_watched) g_watched_failed = true;
    return 0;
}

[[noreturn]] int on_io_error(Display *) {
    std::fprintf(stderr, "%s: lost the connection to the X display\n",
                 program_invocation_short_name);
    std::fflush(stderr);
    _exit(1);
}

// Runs between any two instructions of the program, so it only calls write(), which is allowed in
// a signal handler, and puts errno back for the code it interrupted.
void on_signal(int) {
    int saved = errno;
    unsigned char b = 1;
    ssize_t n = write(g_signal_pipe[1], &b, 1);
    (void)n;  // a full pipe already holds a wake-up
    errno = saved;
}

void install_signals() {
    if (g_signal_pipe[0] >= 0) return;
    // A write to a server that has gone must fail with EPIPE, so that Xlib reports it through
    // the I/O error handler, instead of SIGPIPE killing the saver without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // Non-blocking, so that the handler cannot hang on a full pipe; close-on-exec, so that
    // programs started from here do not inherit it. Without a pipe the handlers are not installed
    // and the three signals keep the action they had.
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// Reads Xft.dpi from the resources set on the server, with 96 as the answer whenever it is absent
// or unusable.
int read_dpi(Display *dpy) {
    const char *rms = XResourceManagerString(dpy);
    if (!rms) return 96;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(rms);
    if (!db) return 96;
    int dpi = 96;
    char *type = nullptr;
    XrmValue value;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        double d = std::strtod(value.addr, nullptr);
        // Text that is not a number reads as 0 and falls outside the range. Others are rounded to
        // the nearest whole number: 143.6 gives 144.
        if (d >= 24 && d <= 1200) dpi = static_cast<int>(d + 0.5);
    }
    // Only now, because value.addr points into the database.
    XrmDestroyDatabase(db);
    return dpi;
}

Display *connect(std::string &error) {
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name) {
        error = "DISPLAY is not set, so there is no X display to show the saver on";
        return nullptr;
    }
    // From here on a signal waits for the next look at the input, however early it comes.
    install_signals();
    // Both handlers belong to the process, not to one connection, so they can be set before there
    // is a display and already cover the opening of it.
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) error = std::string("the X display \"") + name + "\" refused the connection";
    return dpy;
}

// The backend owns the connection from its construction. When init() fails, its destructor
// releases what was made so far and closes the display, so callers must not close it themselves.
std::unique_ptr<Backend> finish_open(Display *dpy, ::Window adopt, std::string &error) {
    auto b = std::make_unique<X11Backend>(dpy, adopt);
    if (!b->init(error)) return nullptr;
    return b;
}

}  // namespace

// X errors arrive some time after the request that caused them, so each end of a trap waits for
// the server to catch up. Only the outermost trap clears the code; a nested one leaves what its
// outer trap has already caught.
ErrorTrap::ErrorTrap(Display *dpy) : dpy_(dpy), outer_(g_trap) {
    XSync(dpy_, False);  // errors of earlier requests are not this trap's
    if (!outer_) g_trap_code = 0;
    g_trap = this;
}

ErrorTrap::~ErrorTrap() {
    // While this trap is still in place, so that late errors of its own requests do not reach the
    // outer trap or the general handling.
    XSync(dpy_, False);
    g_trap = outer_;
    if (!outer_) g_trap_code = 0;
}

// Waits until the server has handled every request sent so far, then gives the first error code,
// or 0. The code is not cleared by reading it.
int ErrorTrap::sync() {
    XSync(dpy_, False);
    return g_trap_code;
}

// Also forgets an earlier failure. Passing 0 ends the watch, as the destructor does before it
// closes the connection.
void watch_window_errors(::Window xid) {
    g_watched = xid;
    g_watched_failed = false;
}

bool watched_window_failed() { return g_watched_failed; }

int signal_pipe_read_end() { return g_signal_pipe[0]; }

// Accepts only visuals whose pixels are made directly from red, green and blue masks, with at
// least 15 bits of depth. `out` may be partly filled even when the answer is false, so use it only
// after true.
bool pixel_format_of(Visual *visual, int depth, PixelFormat &out) {
    if (!visual || visual->c_class != TrueColor || depth < 15) return false;
    out.visual = visual;
    out.depth = depth;
    out.red = visual->red_mask;
    out.green = visual->green_mask;
    out.blue = visual->blue_mask;
    return out.red && out.green && out.blue;
}

X11Backend::X11Backend(Display *dpy, ::Window adopt) : dpy_(dpy), adopt_(adopt) {}

X11Backend::~X11Backend() {
    im_.reset();  // its contexts go before their windows and the method before the connection
    for (auto &[id, w] : wins_) {
        if (w->gc) XFreeGC(dpy_, w->gc);
        w->fb.reset();
        if (!w->adopted) XDestroyWindow(dpy_, w->xid);
    }
    wins_.clear();
    if (invisible_) XFreeCursor(dpy_, invisible_);
    if (arrow_) XFreeCursor(dpy_, arrow_);
    if (ibeam_) XFreeCursor(dpy_, ibeam_);
    if (own_cmap_) XFreeColormap(dpy_, cmap_);
    watch_window_errors(0);
    XCloseDisplay(dpy_);
}

bool X11Backend::init(std::string &error) {
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    root_w_ = DisplayWidth(dpy_, screen_);
    root_h_ = DisplayHeight(dpy_, screen_);
    if (adopt_) {
        XWindowAttributes a;
        int err;
        {
            ErrorTrap trap(dpy_);
            Status st = XGetWindowAttributes(dpy_, adopt_, &a);
            err = trap.sync();
            if (!st) err = err ? err : BadWindow;
        }
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", adopt_);
        if (err) {
            error = std::string("there is no window ") + id + " on the X display";
            return false;
        }
        if (!pixel_format_of(a.visual, a.depth, fmt_)) {
            error = std::string("window ") + id + " has no true-colour visual to draw on";
            return false;
        }
        cmap_ = a.colormap;
        adopt_w_ = a.width;
        adopt_h_ = a.height;
        XSelectInput(dpy_, adopt_, StructureNotifyMask | ExposureMask);
        watch_window_errors(adopt_);
    } else {
        Visual *v = DefaultVisual(dpy_, screen_);
        int depth = DefaultDepth(dpy_, screen_);
        if (pixel_format_of(v, depth, fmt_)) {
            cmap_ = DefaultColormap(dpy_, screen_);
        } else {
            XVisualInfo vi;
            if (!XMatchVisualInfo(dpy_, screen_, 24, TrueColor, &vi) ||
                !pixel_format_of(vi.visual, vi.depth, fmt_)) {
                error = "the X display has no true-colour visual";
                return false;
            }
            cmap_ = XCreateColormap(dpy_, root_, vi.visual, AllocNone);
            own_cmap_ = true;
        }
        XSelectInput(dpy_, root_, StructureNotifyMask);
        int err_base = 0, ev_base = 0;
        if (XRRQueryExtension(dpy_, &ev_base, &err_base)) {
            randr_event_ = ev_base + RRScreenChangeNotify;
            XRRSelectInput(dpy_, root_, RRScreenChangeNotifyMask);
        }
    }
    const char *no_shm = std::getenv("SWEETSAV_NO_SHM");
    shm_ = XShmQueryExtension(dpy_) && !(no_shm && *no_shm && std::strcmp(no_shm, "0") != 0);
    stats_.shm = shm_;
    dpi_ = read_dpi(dpy_);

    static const char *names[] = {"WM_PROTOCOLS",
                                  "WM_DELETE_WINDOW",
                                  "_NET_WM_NAME",
                                  "UTF8_STRING",
                                  "_NET_WM_ICON",
                                  "_NET_WM_PID",
                                  "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_DIALOG",
                                  "_NET_SUPPORTING_WM_CHECK",
                                  "WM_S0",
                                  "_SCREENSAVER_SCREENSHOT",
                                  "_NET_WM_STATE",
                                  "_NET_WM_STATE_MODAL"};
    Atom a[std::size(names)];
    XInternAtoms(dpy_, const_cast<char **>(names), static_cast<int>(std::size(names)), False, a);
    atom_ = Atoms{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]};
    if (screen_ != 0) {
        std::string s = "WM_S" + std::to_string(screen_);
        atom_.wm_s0 = XInternAtom(dpy_, s.c_str(), False);
    }

    static char empty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(dpy_, root_, empty, 1, 1);
    XColor black{};
    invisible_ = XCreatePixmapCursor(dpy_, blank, blank, &black, &black, 0, 0);
    XFreePixmap(dpy_, blank);
    arrow_ = XCreateFontCursor(dpy_, XC_left_ptr);
    ibeam_ = XCreateFontCursor(dpy_, XC_xterm);
    // Held keys repeat as presses alone, so a repeat is not mistaken for a release.
    XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
    if (!adopt_) im_ = std::make_unique<InputMethod>(dpy_);
    return true;
}

int X11Backend::screen_width() { return adopt_ ? adopt_w_ : root_w_; }
int X11Backend::screen_height() { return adopt_ ? adopt_h_ : root_h_; }

// Asking for monitors needs RandR 1.5, so 1.4 is turned down and 2.0 accepted. In every other
// case, or when the list comes back empty, one rectangle covers the whole area, so the result is
// never empty.
std::vector<Rect> X11Backend::monitors() {
    std::vector<Rect> out;
    int major = 0, minor = 0;
    if (!adopt_ && randr_event_ >= 0 && XRRQueryVersion(dpy_, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int n = 0;
        if (XRRMonitorInfo *m = XRRGetMonitors(dpy_, root_, True, &n)) {
            for (int i = 0; i < n; ++i)
                out.push_back(Rect{m[i].x, m[i].y, m[i].width, m[i].height});
            XRRFreeMonitors(m);
        }
    }
    if (out.empty()) out.push_back(Rect{0, 0, screen_width(), screen_height()});
    return out;
}

bool X11Backend::decorates(NativeRole role) {
    if (role != NativeRole::Dialog || adopt_) return false;
    if (XGetSelectionOwner(dpy_, atom_.wm_s0) != None) return true;
    // A window manager that does not own the selection still names its check window.
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    bool found = false;
    // The id read from the root window may be left over from a window manager that has ended, and
    // asking about a window that is gone raises an error.
    ErrorTrap trap(dpy_);
    if (XGetWindowProperty(dpy_, root_, atom_.net_supporting_wm_check, 0, 1, False, XA_WINDOW,
                           &type, &format, &n, &after, &data) == Success &&
        data && n == 1) {
        ::Window check = *reinterpret_cast<::Window *>(data);
        XFree(data);
        data = nullptr;
        // A live check window carries the same property, naming itself. An id that is stale or has
        // been reused for some other window fails this test.
        if (XGetWindowProperty(dpy_, check, atom_.net_supporting_wm_check, 0, 1, False, XA_WINDOW,
                               &type, &format, &n, &after, &data) == Success &&
            data && n == 1)
            found = *reinterpret_cast<::Window *>(data) == check;
    }
    if (data) XFree(data);
    return found && trap.sync() == 0;
}

std::unique_ptr<Backend> open(std::string &error) {
    Display *dpy = connect(error);
    if (!dpy) return nullptr;
    return finish_open(dpy, 0, error);
}

std::unique_ptr<Backend> open_adopting(unsigned long window, std::string &error) {
    Display *dpy = connect(error);
    if (!dpy) return nullptr;
    // 0 stands for the root window here, and must be replaced because the backend takes an adopted
    // window of 0 as none.
    if (!window) window = DefaultRootWindow(dpy);
    return finish_open(dpy, window, error);
}

// Takes decimal, or hexadecimal after 0x: "0x1a" gives 1 * 16 + 10 = 26. `id` is written only on
// success.
bool parse_window_id(std::string_view text, unsigned long &id) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Ten digits are enough for 4294967295, the largest id accepted, and keep the sum below far
    // from overflowing 64 bits.
    if (text.empty() || text.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
    }
    // 0 is refused because a guard window of 0 means that there is none.
    if (v == 0 || v > 0xFFFFFFFFULL) return false;
    id = static_cast<unsigned long>(v);
    return true;
}

void X11Backend::beep() {
    if (adopt_) return;  // drawing into another program's window, the saver makes no sound
    XBell(dpy_, 0);
    // Xlib buffers requests, so without this the bell might wait until something else is sent.
    XFlush(dpy_);
}

// A backend that keeps no such figures gives a default Stats.
Stats stats(Backend &b) { return b.present_stats().value_or(Stats{}); }

}  // namespace plat::x11
