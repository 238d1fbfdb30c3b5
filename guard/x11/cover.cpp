// The covers: a window over each X screen, in the composite overlay where no compositing manager
// runs, else on the root's own stack where the compositor paints it; each one is defended
// against other clients (made anew when destroyed, moved, reshaped or reparented).
#include <X11/Xatom.h>
#include <unistd.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include "guard/holder.h"

namespace {

constexpr long kCoverEvents = StructureNotifyMask | SubstructureNotifyMask | ExposureMask;
constexpr long kParentEvents = StructureNotifyMask | SubstructureNotifyMask;

::Window take_overlay(Cover &c) {
    if (c.overlay || !g.have_composite) return c.overlay;
    c.overlay = XCompositeGetOverlayWindow(g.dpy, c.root);
    if (!c.overlay) return 0;
    // A compositor that left may have shaped the overlay; while the screen is locked it shows
    // whole. Its input shape does not matter: the grabs take all input.
    if (g.fixes_event >= 0) XFixesSetWindowShapeRegion(g.dpy, c.overlay, ShapeBounding, 0, 0, None);
    XSelectInput(g.dpy, c.overlay, kParentEvents);
    XMapRaised(g.dpy, c.overlay);
    return c.overlay;
}

void let_go_of_overlay(Cover &c) {
    if (!c.overlay) return;
    XCompositeReleaseOverlayWindow(g.dpy, c.root);
    c.overlay = 0;
}

::Window parent_of(const Cover &c) { return !c.composited && c.overlay ? c.overlay : c.root; }

::Window make_window(Cover &c) {
    // A compositing manager paints over its own overlay, so there the cover must be a window it
    // paints itself; without one, the overlay lies above every other window.
    if (!c.composited) take_overlay(c);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    unsigned long mask = CWOverrideRedirect | CWBorderPixel | CWEventMask | CWCursor;
    if (c.screen == g.screen) {
        a.background_pixmap = None;  // what was last shown stays until the frame is sent again
        mask |= CWBackPixmap;
    } else {
        a.background_pixel = BlackPixel(g.dpy, c.screen);
        mask |= CWBackPixel;
    }
    a.border_pixel = 0;
    a.event_mask = kCoverEvents;
    a.cursor = g.invisible;
    ::Window w = XCreateWindow(g.dpy, parent_of(c), 0, 0, static_cast<unsigned>(c.width),
                               static_cast<unsigned>(c.height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, mask, &a);
    if (!w) return 0;
    // The screen with the hearts is the saver's window to anyone who looks for it by its class,
    // as it was when the program covered the screen itself; the others are plain covers.
    XClassHint ch;
    char name[] = "sweetsav", saver[] = "WindowsScreenSaverClass", plain[] = "SweetsavCover";
    ch.res_name = name;
    ch.res_class = c.screen == g.screen ? saver : plain;
    XSetClassHint(g.dpy, w, &ch);
    long pid = getpid();
    XChangeProperty(g.dpy, w, XInternAtom(g.dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
    if (g.shape_event >= 0) XShapeSelectInput(g.dpy, w, ShapeNotifyMask);
    XMapRaised(g.dpy, w);
    // Let go of the overlay only once the new cover is up on the root's stack.
    if (c.composited) let_go_of_overlay(c);
    return w;
}

int cover_index(::Window w) {
    for (size_t i = 0; i < g.covers.size(); ++i)
        if (g.covers[i].win == w) return static_cast<int>(i);
    return -1;
}

// The cover whose parent (root or overlay) this is, or -1.
int parent_index(::Window w) {
    for (size_t i = 0; i < g.covers.size(); ++i)
        if (parent_of(g.covers[i]) == w) return static_cast<int>(i);
    return -1;
}

bool on_top(const Cover &c) {
    ::Window root_ret, parent_ret, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(g.dpy, parent_of(c), &root_ret, &parent_ret, &kids, &n)) return false;
    bool top = n > 0 && kids[n - 1] == c.win;
    if (kids) XFree(kids);
    return top;
}

// Whether the overlay, restacked so that it lies just above `above` (None: at the bottom),
// is still above every other child of its root. The root's list of children may leave the
// overlay out; then the overlay is on top when it lies above the last of them.
bool overlay_on_top(const Cover &c, ::Window above) {
    ::Window root_ret, parent_ret, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(g.dpy, c.root, &root_ret, &parent_ret, &kids, &n)) return false;
    bool top = n == 0 || kids[n - 1] == c.overlay || (above != None && kids[n - 1] == above);
    if (kids) XFree(kids);
    return top;
}

}  // namespace

::Window visible_cover() { return g.covers.empty() ? 0 : g.covers[0].win; }

bool covers_make(std::string &error) {
    int ev = 0, err = 0, major = 0, minor = 3;
    g.have_composite = XCompositeQueryExtension(g.dpy, &ev, &err) &&
                       XCompositeQueryVersion(g.dpy, &major, &minor) && (major > 0 || minor >= 3);
    if (XShapeQueryExtension(g.dpy, &ev, &err)) g.shape_event = ev;
    std::vector<int> order = {g.screen};
    for (int s = 0; s < ScreenCount(g.dpy); ++s)
        if (s != g.screen) order.push_back(s);
    for (int s : order) {
        Cover c;
        c.screen = s;
        c.root = RootWindow(g.dpy, s);
        c.width = DisplayWidth(g.dpy, s);
        c.height = DisplayHeight(g.dpy, s);
        compositor_watch(c);
        // Windows mapped or restacked beside the cover are seen, and the root's size.
        XSelectInput(g.dpy, c.root, kParentEvents);
        c.win = make_window(c);
        if (!c.win) {
            error = "no covering window";
            return false;
        }
        g.covers.push_back(c);
    }
    g.repaint_due = true;
    return true;
}

void cover_renew(size_t i) {
    Cover &c = g.covers[i];
    ::Window old = c.win;
    // The new one is up before the old one goes, so that nothing shows between them.
    ::Window w = make_window(c);
    if (!w) return;
    c.win = w;
    if (old) XDestroyWindow(g.dpy, old);
    if (i == 0) g.repaint_due = true;
    g.raise_due = true;
}

void covers_resize(size_t i, int width, int height) {
    Cover &c = g.covers[i];
    c.width = width;
    c.height = height;
    if (c.overlay)
        XResizeWindow(g.dpy, c.overlay, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XMoveResizeWindow(g.dpy, c.win, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSetForeground(g.dpy, g.gc, BlackPixel(g.dpy, c.screen));
    if (c.screen == g.screen)
        XFillRectangle(g.dpy, c.win, g.gc, 0, 0, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
    g.raise_due = true;
}

void covers_raise() {
    for (const Cover &c : g.covers) {
        if (c.overlay) XRaiseWindow(g.dpy, c.overlay);
        XRaiseWindow(g.dpy, c.win);
    }
}

void covers_release() {
    for (Cover &c : g.covers) {
        if (c.win) XDestroyWindow(g.dpy, c.win);
        c.win = 0;
        let_go_of_overlay(c);
    }
    XSync(g.dpy, False);
}

void handle_structure(const XEvent &ev) {
    switch (ev.type) {
    case DestroyNotify:
        if (int i = cover_index(ev.xdestroywindow.window); i >= 0) {
            g.covers[static_cast<size_t>(i)].win = 0;  // gone: nothing of it to destroy
            cover_renew(static_cast<size_t>(i));
        }
        return;
    case ReparentNotify:
        if (int i = cover_index(ev.xreparent.window);
            i >= 0 && ev.xreparent.parent != parent_of(g.covers[static_cast<size_t>(i)]))
            cover_renew(static_cast<size_t>(i));
        return;
    case UnmapNotify:
        if (int i = cover_index(ev.xunmap.window); i >= 0 && ev.xunmap.event == ev.xunmap.window) {
            XMapRaised(g.dpy, ev.xunmap.window);
            if (i == 0) g.repaint_due = true;
        } else if (int p = parent_index(ev.xunmap.window);
                   p >= 0 && ev.xunmap.window == g.covers[static_cast<size_t>(p)].overlay) {
            XMapRaised(g.dpy, ev.xunmap.window);
        }
        return;
    case CreateNotify:
        // Nothing of another client's lies inside a cover.
        if (cover_index(ev.xcreatewindow.parent) >= 0)
            XDestroyWindow(g.dpy, ev.xcreatewindow.window);
        return;
    // Only a sibling's change counts: the overlay's own, and our raise of it, do not.
    case MapNotify:
        if (parent_index(ev.xmap.event) >= 0 && ev.xmap.window != ev.xmap.event &&
            cover_index(ev.xmap.window) < 0)
            g.raise_due = true;
        return;
    case CirculateNotify:
        if (parent_index(ev.xcirculate.event) >= 0 && ev.xcirculate.window != ev.xcirculate.event)
            g.raise_due = true;
        return;
    case ConfigureNotify: {
        const XConfigureEvent &c = ev.xconfigure;
        if (int i = cover_index(c.window); i >= 0) {
            if (c.event != c.window) return;  // the same change, as the parent hears of it
            const Cover &cv = g.covers[static_cast<size_t>(i)];
            if (c.x != 0 || c.y != 0 || c.width != cv.width || c.height != cv.height ||
                c.border_width != 0)
                cover_renew(static_cast<size_t>(i));
            else if (!on_top(cv))
                g.raise_due = true;
            return;
        }
        for (const Cover &cv : g.covers) {
            // Another client lowered the overlay that holds the cover: it goes back on top.
            // (Our own raise of it, which leaves it on top, asks for nothing more.)
            if (!cv.overlay || c.window != cv.overlay || c.event != c.window) continue;
            if (!overlay_on_top(cv, c.above)) g.raise_due = true;
            return;
        }
        for (size_t i = 0; i < g.covers.size(); ++i) {
            if (c.window != g.covers[i].root) continue;
            // A monitor came or went: the cover follows the screen.
            if (i == 0)
                g.screen_due = true;
            else
                covers_resize(i, c.width, c.height);
            return;
        }
        // Restacked or moved next to a cover.
        if (parent_index(c.event) >= 0 && c.window != c.event) g.raise_due = true;
        return;
    }
    case Expose:
        if (ev.xexpose.window == visible_cover() && ev.xexpose.count == 0) g.repaint_due = true;
        return;
    default:
        if (g.shape_event >= 0 && ev.type == g.shape_event + ShapeNotify) {
            const auto &s = reinterpret_cast<const XShapeEvent &>(ev);
            if (int i = cover_index(s.window); i >= 0) cover_renew(static_cast<size_t>(i));
        }
        return;
    }
}
