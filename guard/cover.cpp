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
constexpr int64_t kRegrabRetry = 10;  // while another client holds a grab
constexpr long kParentEvents = StructureNotifyMask | SubstructureNotifyMask;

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
    // Windows that appear or move inside it are seen, and so is its unmapping.
    XSelectInput(dpy, overlay, kParentEvents);
    XMapRaised(dpy, overlay);
    return overlay;
}

// Screens other than the default one are covered black: the hearts stay on the default screen.
void cover_other_screens(Guard &g) {
    for (int s = 0; s < ScreenCount(g.dpy); ++s) {
        if (s == DefaultScreen(g.dpy)) continue;
        Guard::Other o;
        o.root = RootWindow(g.dpy, s);
        o.overlay = composite_overlay(g.dpy, o.root);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(g.dpy, s);
        a.border_pixel = 0;
        a.event_mask = StructureNotifyMask;
        o.win = XCreateWindow(g.dpy, o.overlay ? o.overlay : o.root, 0, 0,
                              static_cast<unsigned>(DisplayWidth(g.dpy, s)),
                              static_cast<unsigned>(DisplayHeight(g.dpy, s)), 0, CopyFromParent,
                              InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &a);
        XSelectInput(g.dpy, o.root, StructureNotifyMask | SubstructureNotifyMask);
        XMapRaised(g.dpy, o.win);
        g.others.push_back(o);
    }
}

// Which of our covers holds this window (itself, or its overlay or root), or -1 for none;
// 0 is the default screen's, 1 onwards the others.
int cover_of(const Guard &g, ::Window w) {
    if (w == g.win || w == g.root || (g.overlay && w == g.overlay)) return 0;
    for (size_t i = 0; i < g.others.size(); ++i) {
        const Guard::Other &o = g.others[i];
        if (w == o.win || w == o.root || (o.overlay && w == o.overlay))
            return static_cast<int>(i + 1);
    }
    return -1;
}

bool ours(const Guard &g, ::Window w) {
    if (w == g.win || (g.overlay && w == g.overlay)) return true;
    for (const Guard::Other &o : g.others)
        if (w == o.win || (o.overlay && w == o.overlay)) return true;
    return false;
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
        error = "no covering window";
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
    // With the focus ours, another client's grab is heard of as a FocusOut.
    XSetInputFocus(dpy, g.win, RevertToPointerRoot, CurrentTime);
    cover_other_screens(g);
    if (!take_grabs(g, guard_now_ms() + 1000)) {
        error = "the keyboard or pointer is held by another program";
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
    if (g.raise_due) {
        // Once per batch of events, however many windows moved.
        g.raise_due = false;
        if (g.overlay) XRaiseWindow(g.dpy, g.overlay);
        XRaiseWindow(g.dpy, g.win);
        for (const Guard::Other &o : g.others) {
            if (o.overlay) XRaiseWindow(g.dpy, o.overlay);
            XRaiseWindow(g.dpy, o.win);
        }
    }
    if (now < g.next_regrab) return;
    // Grabbing again what we hold changes nothing; what another client took comes back as soon
    // as it lets go, so it is tried again soon.
    g.grabbed = grab_both(g);
    g.next_regrab = now + (g.grabbed ? kRegrabEvery : kRegrabRetry);
}

void handle_structure(Guard &g, const XEvent &ev) {
    switch (ev.type) {
    case UnmapNotify: {
        // Unmapped, a cover (or the overlay under it) loses the grabs: it comes back and takes
        // them at once, before anything else is read.
        ::Window w = ev.xunmap.window;
        if (ev.xunmap.event != w || !ours(g, w)) return;
        int c = cover_of(g, w);
        ::Window overlay = c == 0 ? g.overlay : g.others[static_cast<size_t>(c - 1)].overlay;
        ::Window win = c == 0 ? g.win : g.others[static_cast<size_t>(c - 1)].win;
        if (overlay) XMapRaised(g.dpy, overlay);
        XMapRaised(g.dpy, win);
        XSetInputFocus(g.dpy, g.win, RevertToPointerRoot, CurrentTime);
        XSync(g.dpy, False);
        g.grabbed = grab_both(g);
        g.next_regrab = guard_now_ms() + (g.grabbed ? kRegrabEvery : kRegrabRetry);
        return;
    }
    case FocusOut:
        // Another client's grab began: ours may be gone, so it is checked now.
        if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyWhileGrabbed) g.next_regrab = 0;
        return;
    case FocusIn:
        if (ev.xfocus.mode == NotifyUngrab && !g.grabbed) g.next_regrab = 0;
        return;
    case MapNotify:
        if (cover_of(g, ev.xmap.event) >= 0 && !ours(g, ev.xmap.window) && ev.xmap.event != g.win)
            g.raise_due = true;
        return;
    case CirculateNotify:
        if (cover_of(g, ev.xcirculate.event) >= 0 && ev.xcirculate.event != g.win)
            g.raise_due = true;
        return;
    case ConfigureNotify: {
        const XConfigureEvent &c = ev.xconfigure;
        if (c.window == g.root) {
            // A monitor came or went: the cover follows the screen.
            g.width = c.width;
            g.height = c.height;
            XResizeWindow(g.dpy, g.win, static_cast<unsigned>(c.width),
                          static_cast<unsigned>(c.height));
            g.raise_due = true;
        } else if (int i = cover_of(g, c.window); i > 0 && c.window == g.others[i - 1].root) {
            XResizeWindow(g.dpy, g.others[i - 1].win, static_cast<unsigned>(c.width),
                          static_cast<unsigned>(c.height));
        } else if (cover_of(g, c.event) >= 0 && c.event != g.win && c.window != g.win) {
            // Something restacked next to a cover (the overlay pushed down included): rise.
            g.raise_due = true;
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
    for (const Guard::Other &o : g.others) {
        XDestroyWindow(g.dpy, o.win);
        if (o.overlay) XCompositeReleaseOverlayWindow(g.dpy, o.root);
    }
    if (g.shot) XFreePixmap(g.dpy, g.shot);
    XSync(g.dpy, False);
}
