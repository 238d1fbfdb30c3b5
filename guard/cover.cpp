// The guard's covering window: on the Composite overlay where the server has one, above every
// other window otherwise; it holds both grabs and takes them back, and follows the screen's size.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <thread>

#include "guard/guard.h"

namespace {

constexpr long kWindowEvents = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                               ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                               FocusChangeMask;
constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr int64_t kRegrabEvery = 500;

bool grab_both(Guard &g) {
    bool k = XGrabKeyboard(g.dpy, g.win, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
             GrabSuccess;
    // The grab decides the pointer's shape everywhere, even where a compositor lets the pointer
    // fall through the overlay to the windows below.
    bool p = XGrabPointer(g.dpy, g.win, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                          g.grab_cursor, CurrentTime) == GrabSuccess;
    return k && p;
}

::Window composite_overlay(Display *dpy, ::Window root) {
    int ev = 0, err = 0, major = 0, minor = 3;
    if (!XCompositeQueryExtension(dpy, &ev, &err) || !XCompositeQueryVersion(dpy, &major, &minor) ||
        (major == 0 && minor < 3))
        return 0;
    ::Window overlay = XCompositeGetOverlayWindow(dpy, root);
    if (!overlay) return 0;
    // A compositor may have shaped the overlay; while the screen is locked it shows whole. Its
    // input shape stays the compositor's: the grabs take all input whatever it is.
    if (XFixesQueryExtension(dpy, &ev, &err))
        XFixesSetWindowShapeRegion(dpy, overlay, ShapeBounding, 0, 0, None);
    XMapRaised(dpy, overlay);
    return overlay;
}

}  // namespace

bool cover_screen(Guard &g, std::string &error) {
    Display *dpy = g.dpy;
    int screen = DefaultScreen(dpy);
    g.root = RootWindow(dpy, screen);
    g.width = DisplayWidth(dpy, screen);
    g.height = DisplayHeight(dpy, screen);

    // The screen as it stands, before anything covers it: the saver starts on this picture.
    g.shot =
        XCreatePixmap(dpy, g.root, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                      static_cast<unsigned>(DefaultDepth(dpy, screen)));
    XGCValues gv{};
    gv.subwindow_mode = IncludeInferiors;
    gv.graphics_exposures = False;
    GC copy = XCreateGC(dpy, g.root, GCSubwindowMode | GCGraphicsExposures, &gv);
    XCopyArea(dpy, g.root, g.shot, copy, 0, 0, static_cast<unsigned>(g.width),
              static_cast<unsigned>(g.height), 0, 0);
    XFreeGC(dpy, copy);

    g.overlay = composite_overlay(dpy, g.root);
    static char empty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(dpy, g.root, empty, 1, 1);
    XColor black{};
    g.invisible = XCreatePixmapCursor(dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(dpy, blank);
    g.arrow = XCreateFontCursor(dpy, XC_left_ptr);
    g.grab_cursor = g.invisible;

    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixmap = None;  // what was last shown stays until something new is drawn
    a.border_pixel = 0;
    a.event_mask = kWindowEvents;
    a.cursor = g.invisible;
    g.win = XCreateWindow(
        dpy, g.overlay ? g.overlay : g.root, 0, 0, static_cast<unsigned>(g.width),
        static_cast<unsigned>(g.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWEventMask | CWCursor, &a);
    if (!g.win) {
        error = "the covering window could not be made";
        return false;
    }
    XClassHint ch;
    char name[] = "sweetsav-guard", cls[] = "SweetsavGuard";
    ch.res_name = name;
    ch.res_class = cls;
    XSetClassHint(dpy, g.win, &ch);
    // xscreensaver's way of handing a module the screen's picture.
    Atom shot_atom = XInternAtom(dpy, "_SCREENSAVER_SCREENSHOT", False);
    XChangeProperty(dpy, g.win, shot_atom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&g.shot), 1);
    g.gc = XCreateGC(dpy, g.win, GCGraphicsExposures, &gv);

    // Windows that appear or move above ours are seen, and the screen's size changes.
    XSelectInput(dpy, g.root, StructureNotifyMask | SubstructureNotifyMask);
    XMapRaised(dpy, g.win);
    if (!take_grabs(g, guard_now_ms() + 1000)) {
        error = "another program holds the keyboard or the pointer";
        return false;
    }
    return true;
}

bool take_grabs(Guard &g, int64_t give_up_ms) {
    XSync(g.dpy, False);
    for (;;) {
        if (grab_both(g)) break;
        // A menu or a drag may hold them for a moment.
        if (guard_now_ms() >= give_up_ms) return g.grabbed = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    g.grabbed = true;
    g.next_regrab = guard_now_ms() + kRegrabEvery;
    return true;
}

void keep_grabs(Guard &g, int64_t now) {
    if (now < g.next_regrab) return;
    g.next_regrab = now + kRegrabEvery;
    g.grabbed = grab_both(g);
}

void handle_structure(Guard &g, const XEvent &ev) {
    switch (ev.type) {
    case UnmapNotify:
        if (ev.xunmap.window == g.win) {
            // Unmapped, the window loses the grabs: it comes back and takes them at once.
            XMapRaised(g.dpy, g.win);
            XSync(g.dpy, False);
            g.grabbed = grab_both(g);
        }
        return;
    case FocusOut:
        if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) g.next_regrab = 0;
        return;
    case MapNotify:
    case CirculateNotify:
        if (ev.xany.window != g.win) XRaiseWindow(g.dpy, g.win);
        return;
    case ConfigureNotify: {
        const XConfigureEvent &c = ev.xconfigure;
        if (c.window == g.root) {
            // A monitor came or went: the cover follows the screen.
            g.width = c.width;
            g.height = c.height;
            XResizeWindow(g.dpy, g.win, static_cast<unsigned>(c.width),
                          static_cast<unsigned>(c.height));
            XRaiseWindow(g.dpy, g.win);
        } else if (c.window != g.win) {
            XRaiseWindow(g.dpy, g.win);
        }
        return;
    }
    default:
        return;
    }
}

void show_pointer(Guard &g, bool shown) {
    Cursor want = shown ? g.arrow : g.invisible;
    if (want == g.grab_cursor) return;
    g.grab_cursor = want;
    XChangeActivePointerGrab(g.dpy, kPointerEvents, want, CurrentTime);
}

void uncover(Guard &g) {
    XUngrabKeyboard(g.dpy, CurrentTime);
    XUngrabPointer(g.dpy, CurrentTime);
    if (g.win) XDestroyWindow(g.dpy, g.win);
    if (g.overlay) XCompositeReleaseOverlayWindow(g.dpy, g.root);
    if (g.shot) XFreePixmap(g.dpy, g.shot);
    XSync(g.dpy, False);
}
