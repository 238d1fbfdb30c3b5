// Keeping every screen covered while the saver runs: its window on the composite overlay where the
// server has one, black windows over the other screens, foreign windows pushed back below.
#include <X11/extensions/Xcomposite.h>

#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

namespace {
constexpr long kParentEvents = StructureNotifyMask | SubstructureNotifyMask;
}  // namespace

// The overlay lies above every child of the root, override-redirect ones included, so no other
// client's window can rise over a window inside it. Without it the root is the parent, and the
// saver rises again whenever something maps or restacks there.
::Window X11Backend::cover_parent(::Window root, bool &overlay) {
    overlay = false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XCompositeQueryExtension(dpy_, &event_base, &error_base) ||
        !XCompositeQueryVersion(dpy_, &major, &minor) || (major == 0 && minor < 3))
        return root;
    ::Window cow = 0;
    {
        ErrorTrap trap(dpy_);
        cow = XCompositeGetOverlayWindow(dpy_, root);
        if (trap.sync() != 0) cow = 0;
    }
    if (!cow) return root;
    overlay = true;
    XSelectInput(dpy_, cow, kParentEvents);
    // A compositor may have unmapped it; it is shown for as long as we hold it.
    XMapRaised(dpy_, cow);
    return cow;
}

void X11Backend::add_cover(int screen, ::Window root, ::Window parent, bool overlay, ::Window xid) {
    covers_.push_back(Cover{screen, root, parent, overlay, xid});
    if (parent != root)
        XSelectInput(dpy_, root, StructureNotifyMask);
    else
        XSelectInput(dpy_, root, kParentEvents);
}

// Screens other than the saver's get a black window each: the hearts stay on the saver's screen.
void X11Backend::cover_other_screens() {
    for (int s = 0; s < ScreenCount(dpy_); ++s) {
        if (s == screen_) continue;
        ::Window root = RootWindow(dpy_, s);
        bool overlay = false;
        ::Window parent = cover_parent(root, overlay);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(dpy_, s);
        a.border_pixel = 0;
        a.cursor = invisible_;
        a.event_mask = StructureNotifyMask | VisibilityChangeMask;
        ::Window xid = XCreateWindow(
            dpy_, parent, 0, 0, static_cast<unsigned>(DisplayWidth(dpy_, s)),
            static_cast<unsigned>(DisplayHeight(dpy_, s)), 0, CopyFromParent, InputOutput,
            CopyFromParent,
            CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWCursor | CWEventMask, &a);
        XMapRaised(dpy_, xid);
        add_cover(s, root, parent, overlay, xid);
    }
}

void X11Backend::uncover_screens() {
    for (const Cover &c : covers_) {
        if (c.xid != static_cast<::Window>(saver_)) XDestroyWindow(dpy_, c.xid);
        XSelectInput(dpy_, c.root, c.screen == screen_ ? StructureNotifyMask : NoEventMask);
        if (c.overlay) {
            XSelectInput(dpy_, c.parent, NoEventMask);
            XCompositeReleaseOverlayWindow(dpy_, c.root);
        }
    }
    covers_.clear();
}

X11Backend::Cover *X11Backend::cover_of(::Window xid) {
    for (Cover &c : covers_)
        if (c.xid == xid || c.parent == xid || c.root == xid) return &c;
    return nullptr;
}

bool X11Backend::is_ours(::Window xid) {
    if (find_xid(xid)) return true;
    for (const Cover &c : covers_)
        if (c.xid == xid || c.parent == xid) return true;
    return false;
}

// A window of another client that mapped or moved next to a cover, in the same parent: the cover
// rises again at the end of this batch of events.
void X11Backend::sibling_changed(::Window parent, ::Window window) {
    Cover *c = cover_of(parent);
    if (c && c->parent == parent && !is_ours(window)) raise_due_ = true;
}

void X11Backend::raise_covers() {
    for (const Cover &c : covers_) {
        if (c.overlay) XRaiseWindow(dpy_, c.parent);
        XRaiseWindow(dpy_, c.xid);
    }
}

// Someone took a cover (or the overlay under it) off the screen, which also ends the grabs: it
// is shown again and the grabs taken back at once, before waiting for anything else.
bool X11Backend::cover_unmapped(::Window xid) {
    Cover *c = cover_of(xid);
    if (!c || xid == c->root) return false;
    if (c->xid == static_cast<::Window>(saver_)) {
        NativeWin *w = find(saver_);
        if (!w || !w->mapped || w->adopted) return true;
    }
    if (c->overlay) XMapRaised(dpy_, c->parent);
    XMapRaised(dpy_, c->xid);
    // With the focus back, the end of a grab that another client took meanwhile is heard of.
    if (c->xid == static_cast<::Window>(saver_))
        XSetInputFocus(dpy_, c->xid, RevertToPointerRoot, CurrentTime);
    regrab_now(now_ms());
    return true;
}

// Another client made a window inside the saver's: it could show anything over the hearts or the
// prompt, so it goes. Its pixels would stay on the screen until the server's Expose came back
// to us, so the saver's own go out with the destroy, in the same write.
void X11Backend::foreign_child(::Window parent, ::Window window) {
    if (!saver_ || parent != static_cast<::Window>(saver_) || is_ours(window)) return;
    XDestroyWindow(dpy_, window);
    if (NativeWin *w = find(saver_)) add_damage(*w, Rect{0, 0, w->fb->width(), w->fb->height()});
    flush_damage();
    flush_requests();
}

void X11Backend::other_root_resized(::Window root, int w, int h) {
    for (const Cover &c : covers_)
        if (c.root == root && c.xid != static_cast<::Window>(saver_))
            XResizeWindow(dpy_, c.xid, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

}  // namespace plat::x11
