// The saver window on X11: drawn into the window of another program (xscreensaver's), which
// holds the screen; it starts on that window's picture of the screen, or black.
#include <X11/Xatom.h>

#include <algorithm>

#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

NativeId X11Backend::adopt_saver() {
    if (saver_) return 0;
    XWindowAttributes a;
    {
        ErrorTrap trap(dpy_);
        Status st = XGetWindowAttributes(dpy_, adopt_, &a);
        if (trap.sync() != 0 || !st) return 0;
    }
    adopt_w_ = a.width;
    adopt_h_ = a.height;
    // The new saver window starts on the window's size: a change before it is not news to it.
    std::erase_if(queue_, [](const Event &e) { return e.kind == EventKind::Resize; });
    auto win = std::make_unique<NativeWin>();
    win->fb = make_framebuffer(a.width, a.height);
    if (!win->fb->ok()) return 0;
    win->xid = adopt_;
    win->id = static_cast<NativeId>(adopt_);
    win->role = NativeRole::Saver;
    win->rect = Rect{0, 0, a.width, a.height};
    win->adopted = true;
    win->mapped = true;
    XGCValues gv{};
    gv.graphics_exposures = False;
    win->gc = XCreateGC(dpy_, adopt_, GCGraphicsExposures, &gv);
    start_on_screenshot(*win, win->xid);
    NativeId id = win->id;
    wins_[id] = std::move(win);
    saver_ = id;
    add_damage(*wins_[id], Rect{0, 0, a.width, a.height});
    return id;
}

void X11Backend::start_on_screenshot(NativeWin &w, ::Window holder) {
    // xscreensaver leaves a pixmap of the desktop on its window; without one the start is black.
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    Pixmap shot = None;
    {
        ErrorTrap trap(dpy_);
        if (XGetWindowProperty(dpy_, holder, atom_.screenshot, 0, 1, False, XA_PIXMAP, &type,
                               &format, &n, &after, &data) == Success &&
            data && type == XA_PIXMAP && format == 32 && n == 1)
            shot = *reinterpret_cast<Pixmap *>(data);
        if (data) XFree(data);
        trap.sync();
    }
    if (!shot) return;
    ::Window r;
    int x, y;
    unsigned pw = 0, ph = 0, border, depth = 0;
    {
        ErrorTrap trap(dpy_);
        Status st = XGetGeometry(dpy_, shot, &r, &x, &y, &pw, &ph, &border, &depth);
        if (trap.sync() != 0 || !st) return;
    }
    if (static_cast<int>(depth) != fmt_.depth) return;
    w.fb->read_from(shot, 0, 0, static_cast<int>(pw), static_cast<int>(ph));
}

}  // namespace plat::x11
