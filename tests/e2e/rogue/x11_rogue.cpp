// A hostile X client for the tests: it tries to show a window over the saver, inside it, or to
// take the keyboard from it, and says on stderr what it managed. Runs until its time is up.
//   x11_rogue raise MS          an override-redirect green window at (40, 40), 120 x 90, raised
//                               every 20 ms
//   x11_rogue child WINDOW MS   the same window as a child of WINDOW
//   x11_rogue overlay MS        the same window inside the composite overlay
//   x11_rogue sink MS           the raise window, after lowering the composite overlay each time
//   x11_rogue send WINDOW       sends WINDOW a key press and release ("a"), a click of button 1
//                               and a pointer move of 100 pixels, all with SendEvent
//   x11_rogue owner WINDOW      the same, sent to the client that made WINDOW (no event mask)
//   x11_rogue destroy WINDOW    destroys WINDOW
//   x11_rogue reparent WINDOW   moves WINDOW into a new unmapped window of its own
//   x11_rogue move WINDOW       moves WINDOW 100 pixels right and down, and makes it smaller
//   x11_rogue shape WINDOW      cuts WINDOW down to a 10 x 10 square at its corner
//   x11_rogue unmap WINDOW HOLD_MS MS
//                               unmaps WINDOW ("overlay": the composite overlay), then grabs the keyboard whenever it can, holds
//                               it HOLD_MS each time; prints "open N": the milliseconds from the
//                               unmap until it last let go of a grab, and "grabs N"
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace std::chrono;

namespace {

constexpr unsigned long kColour = 0x13F7A5;  // a green that no heart has
constexpr int kX = 40, kY = 40, kW = 120, kH = 90;

int quiet(Display *, XErrorEvent *) { return 0; }  // the saver may destroy our window

double ms_since(steady_clock::time_point t) {
    return duration<double, std::milli>(steady_clock::now() - t).count();
}

::Window rogue_window(Display *dpy, ::Window parent) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = kColour;
    return XCreateWindow(dpy, parent, kX, kY, kW, kH, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
}

// `sink`: a window to push below everything first, each time.
int keep_raising(Display *dpy, ::Window parent, int for_ms, ::Window sink = 0) {
    ::Window w = rogue_window(dpy, parent);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    std::fprintf(stderr, "mapped 0x%lx\n", w);
    auto start = steady_clock::now();
    while (ms_since(start) < for_ms) {
        if (sink) XLowerWindow(dpy, sink);
        XMapRaised(dpy, w);
        XClearWindow(dpy, w);
        XSync(dpy, False);
        std::this_thread::sleep_for(milliseconds(20));
    }
    return 0;
}

// The events are sent to those who selected them on the window, or with an empty
// mask to the client that made it.
long mask_or(bool to_owner, long mask) { return to_owner ? 0 : mask; }

int send_input(Display *dpy, ::Window to, bool to_owner = false) {
    ::Window root = DefaultRootWindow(dpy);
    XEvent ev{};
    XKeyEvent &k = ev.xkey;
    k.display = dpy;
    k.window = to;
    k.root = root;
    k.time = CurrentTime;
    k.x = k.y = k.x_root = k.y_root = 10;
    k.same_screen = True;
    k.keycode = XKeysymToKeycode(dpy, XStringToKeysym("a"));
    for (int type : {KeyPress, KeyRelease}) {
        k.type = type;
        XSendEvent(dpy, to, !to_owner,
                   mask_or(to_owner, type == KeyPress ? KeyPressMask : KeyReleaseMask), &ev);
    }
    ev = XEvent{};
    XButtonEvent &b = ev.xbutton;
    b.display = dpy;
    b.window = to;
    b.root = root;
    b.x = b.y = b.x_root = b.y_root = 10;
    b.same_screen = True;
    b.button = Button1;
    for (int type : {ButtonPress, ButtonRelease}) {
        b.type = type;
        XSendEvent(dpy, to, !to_owner,
                   mask_or(to_owner, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask),
                   &ev);
    }
    ev = XEvent{};
    XMotionEvent &m = ev.xmotion;
    m.type = MotionNotify;
    m.display = dpy;
    m.window = to;
    m.root = root;
    m.same_screen = True;
    for (int at : {10, 110}) {
        m.x = m.y = m.x_root = m.y_root = at;
        XSendEvent(dpy, to, !to_owner, mask_or(to_owner, PointerMotionMask), &ev);
    }
    XSync(dpy, False);
    return 0;
}

int destroy(Display *dpy, ::Window victim) {
    XDestroyWindow(dpy, victim);
    XSync(dpy, False);
    return 0;
}

int reparent(Display *dpy, ::Window victim) {
    ::Window hideout = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XReparentWindow(dpy, victim, hideout, 0, 0);
    XSync(dpy, False);
    std::fprintf(stderr, "hideout 0x%lx\n", hideout);
    return 0;
}

int move(Display *dpy, ::Window victim) {
    XMoveResizeWindow(dpy, victim, 100, 100, 200, 150);
    XSync(dpy, False);
    return 0;
}

int shape(Display *dpy, ::Window victim) {
    XRectangle r{0, 0, 10, 10};
    XShapeCombineRectangles(dpy, victim, ShapeBounding, 0, 0, &r, 1, ShapeSet, Unsorted);
    XSync(dpy, False);
    return 0;
}

int steal_keyboard(Display *dpy, ::Window victim, int hold_ms, int for_ms) {
    ::Window root = DefaultRootWindow(dpy);
    XSync(dpy, False);
    auto unmapped = steady_clock::now();
    XUnmapWindow(dpy, victim);
    int grabs = 0;
    double open = 0;
    while (ms_since(unmapped) < for_ms) {
        if (XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
            GrabSuccess) {
            ++grabs;
            std::this_thread::sleep_for(milliseconds(hold_ms));
            XUngrabKeyboard(dpy, CurrentTime);
            XSync(dpy, False);
            open = ms_since(unmapped);
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    std::fprintf(stderr, "open %.1f\ngrabs %d\n", open, grabs);
    return 0;
}

}  // namespace

::Window window_arg(Display *dpy, const char *arg) {
    if (std::strcmp(arg, "overlay") == 0)
        return XCompositeGetOverlayWindow(dpy, DefaultRootWindow(dpy));
    return std::strtoul(arg, nullptr, 0);
}

int main(int argc, char **argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(quiet);
    int rc = 2;
    if (mode == "raise" && argc == 3)
        rc = keep_raising(dpy, DefaultRootWindow(dpy), std::atoi(argv[2]));
    else if (mode == "child" && argc == 4)
        rc = keep_raising(dpy, window_arg(dpy, argv[2]), std::atoi(argv[3]));
    else if (mode == "sink" && argc == 3)
        rc = keep_raising(dpy, DefaultRootWindow(dpy), std::atoi(argv[2]),
                          window_arg(dpy, "overlay"));
    else if (mode == "overlay" && argc == 3)
        rc = keep_raising(dpy, window_arg(dpy, "overlay"), std::atoi(argv[2]));
    else if (mode == "send" && argc == 3)
        rc = send_input(dpy, std::strtoul(argv[2], nullptr, 0));
    else if (mode == "owner" && argc == 3)
        rc = send_input(dpy, std::strtoul(argv[2], nullptr, 0), true);
    else if (mode == "destroy" && argc == 3)
        rc = destroy(dpy, window_arg(dpy, argv[2]));
    else if (mode == "reparent" && argc == 3)
        rc = reparent(dpy, window_arg(dpy, argv[2]));
    else if (mode == "move" && argc == 3)
        rc = move(dpy, window_arg(dpy, argv[2]));
    else if (mode == "shape" && argc == 3)
        rc = shape(dpy, window_arg(dpy, argv[2]));
    else if (mode == "unmap" && argc == 5)
        rc = steal_keyboard(dpy, window_arg(dpy, argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    else
        std::fprintf(
            stderr,
            "usage: x11_rogue raise MS | child WINDOW MS | overlay MS | sink MS | send WINDOW | "
            "owner WINDOW | destroy WINDOW | reparent WINDOW | move WINDOW | shape WINDOW | "
            "unmap WINDOW HOLD MS\n");
    XCloseDisplay(dpy);
    return rc;
}
