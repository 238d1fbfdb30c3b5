// The saver window on X11: it starts on the screen's picture and stays raised, grabbed and
// covering the whole root window; in adopting mode it draws into xscreensaver's window instead.
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xcomposite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

namespace {
// Substructure events tell of windows that other clients put inside the saver's.
constexpr long kSaverEvents = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                              ButtonReleaseMask | PointerMotionMask | VisibilityChangeMask |
                              StructureNotifyMask | SubstructureNotifyMask | FocusChangeMask;
constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr int64_t kRegrabEvery = 500;  // ms between checks that the grabs are still ours
constexpr int64_t kRegrabLate = 500;   // ms a due check may wait for a present to go with
constexpr int64_t kRegrabRetry = 10;   // ms between tries while another client holds them

// A grab's answer, freed; an error (the window gone) is a grab not had.
template <typename Reply>
bool grab_succeeded(Reply *reply, xcb_generic_error_t *error) {
    bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    std::free(error);
    return ok;
}
}  // namespace

NativeId X11Backend::create_saver(const NativeDesc &desc) {
    if (saver_) return 0;
    int w = root_w_, h = root_h_;
    auto win = std::make_unique<NativeWin>();
    win->fb = make_framebuffer(w, h);
    if (!win->fb->ok()) return 0;
    // The saver paints over the picture that the screen showed; black where it cannot be read.
    win->fb->read_from(root_, 0, 0, w, h);

    bool overlay = false;
    ::Window parent = cover_parent(root_, overlay);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixmap = None;  // nothing is cleared: until the first paint the screen stays
    a.border_pixel = 0;
    a.colormap = cmap_;
    a.event_mask = kSaverEvents;
    win->xid = XCreateWindow(
        dpy_, parent, 0, 0, w, h, 0, fmt_.depth, InputOutput, fmt_.visual,
        CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &a);
    if (!win->xid) {
        if (overlay) XCompositeReleaseOverlayWindow(dpy_, root_);
        return 0;
    }
    NativeDesc saver_desc = desc;
    saver_desc.role = NativeRole::Saver;
    NativeId id = adopt_created(std::move(win), saver_desc, Rect{0, 0, w, h});
    saver_ = id;

    NativeWin &sw = *wins_[id];
    // Other windows that appear or move next to it are seen, so that the saver rises again.
    add_cover(screen_, root_, parent, overlay, sw.xid);
    cover_other_screens();
    sw.mapped = true;
    XMapRaised(dpy_, sw.xid);
    XSetInputFocus(dpy_, sw.xid, RevertToPointerRoot, CurrentTime);
    // Keys typed at a saver that cannot hold the keyboard would reach other programs.
    if (!take_grabs(now_ms() + 1000)) {
        destroy_window(id);
        return 0;
    }
    add_damage(sw, Rect{0, 0, w, h});
    return id;
}

bool X11Backend::take_grabs(int64_t give_up_ms) {
    NativeWin *w = find(saver_);
    if (!w) return false;
    XSync(dpy_, False);
    bool keyboard = false, pointer = false;
    for (;;) {
        if (!keyboard)
            keyboard = XGrabKeyboard(dpy_, w->xid, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess;
        if (!pointer)
            pointer = XGrabPointer(dpy_, w->xid, False, kPointerEvents, GrabModeAsync,
                                   GrabModeAsync, None, grab_cursor_, CurrentTime) == GrabSuccess;
        if (keyboard && pointer) break;
        // Another program (a menu, a drag) may hold them for a moment; established lockers wait too.
        if (now_ms() >= give_up_ms) {
            if (keyboard) XUngrabKeyboard(dpy_, CurrentTime);
            if (pointer) XUngrabPointer(dpy_, CurrentTime);
            XFlush(dpy_);
            grabbed_ = false;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    grabbed_ = true;
    next_regrab_ = now_ms() + kRegrabEvery;
    return true;
}

void X11Backend::release_grabs() {
    if (!grabbed_) return;
    XUngrabKeyboard(dpy_, CurrentTime);
    XUngrabPointer(dpy_, CurrentTime);
    XFlush(dpy_);
    grabbed_ = false;
}

void X11Backend::keep_on_top() {
    if (saver_ && !adopt_) raise_due_ = true;
}

void X11Backend::maintain(int64_t now) {
    NativeWin *w = find(saver_);
    if (!w || w->adopted || !w->mapped) return;
    // Once per batch of events, however many windows moved: a raise war cannot spin faster
    // than the server answers.
    if (raise_due_) {
        raise_due_ = false;
        raise_covers();
        XFlush(dpy_);
    }
    if (now >= regrab_deadline()) regrab_now(now);
}

bool X11Backend::can_regrab() {
    NativeWin *w = find(saver_);
    return w && !w->adopted && w->mapped;
}

// Held grabs are checked along with a present once due (flush_damage), or on their own a little
// later while nothing is drawn; grabs not had are tried again soon.
int64_t X11Backend::regrab_deadline() const {
    return grabbed_ ? next_regrab_ + kRegrabLate : next_regrab_;
}

// Grabbing again what we hold changes nothing; what another program took while our window was
// away comes back as soon as it lets go. Both grabs are asked before either answer is awaited,
// so the check costs one round trip, and that round trip shows the server has read every
// small present sent before it.
void X11Backend::regrab_now(int64_t now) {
    if (!can_regrab()) return;
    NativeWin *w = find(saver_);
    xcb_connection_t *c = XGetXCBConnection(dpy_);
    auto window = static_cast<xcb_window_t>(w->xid);
    xcb_grab_keyboard_cookie_t kc =
        xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_pointer_cookie_t pc = xcb_grab_pointer(
        c, 0, window, static_cast<uint16_t>(kPointerEvents), XCB_GRAB_MODE_ASYNC,
        XCB_GRAB_MODE_ASYNC, XCB_NONE, static_cast<xcb_cursor_t>(grab_cursor_), XCB_CURRENT_TIME);
    xcb_generic_error_t *ke = nullptr, *pe = nullptr;
    bool k = grab_succeeded(xcb_grab_keyboard_reply(c, kc, &ke), ke);
    bool p = grab_succeeded(xcb_grab_pointer_reply(c, pc, &pe), pe);
    // Events that came in while xcb waited are in xcb's queue, where a wait for input would not
    // look: they go to Xlib's now, before the socket is waited on again.
    XEventsQueued(dpy_, QueuedAfterReading);
    server_caught_up();
    grabbed_ = k && p;
    next_regrab_ = now + (grabbed_ ? kRegrabEvery : kRegrabRetry);
}

// While the saver holds the pointer, the grab decides its shape wherever it is, even where a
// compositor lets the pointer fall through the overlay to the windows below: the arrow over the
// prompt and the notice, the saver's own choice elsewhere.
void X11Backend::follow_pointer(int x_root, int y_root) {
    NativeWin *sw = find(saver_);
    if (!sw || sw->adopted || !grabbed_) return;
    Cursor want = sw->cursor == 1 ? invisible_ : None;
    for (auto &[id, w] : wins_)
        if (w->inside_saver && w->mapped && x_root >= w->rect.x && x_root < w->rect.x + w->rect.w &&
            y_root >= w->rect.y && y_root < w->rect.y + w->rect.h)
            want = arrow_;
    if (want == grab_cursor_) return;
    grab_cursor_ = want;
    XChangeActivePointerGrab(dpy_, kPointerEvents, want, CurrentTime);
    XFlush(dpy_);
}

void X11Backend::follow_pointer_now() {
    if (!saver_ || adopt_ || !grabbed_) return;
    int x = 0, y = 0;
    cursor_pos(x, y);
    follow_pointer(x, y);
}

int64_t X11Backend::next_maintenance(int64_t now) const {
    if (!saver_ || adopt_) return -1;
    return std::max<int64_t>(regrab_deadline() - now, 0);
}

void X11Backend::root_resized(int w, int h) {
    root_w_ = w;
    root_h_ = h;
    NativeWin *sw = find(saver_);
    if (!sw || sw->adopted) return;
    int nw = std::max(w, sw->rect.w), nh = std::max(h, sw->rect.h);
    if (nw == sw->rect.w && nh == sw->rect.h) return;
    // A monitor was added: the saver grows to cover it before anything else, whatever memory
    // allows; the server paints black where the program has no pixels (yet).
    XSetWindowBackground(dpy_, sw->xid, 0);  // black in every true-colour visual
    XResizeWindow(dpy_, sw->xid, static_cast<unsigned>(nw), static_cast<unsigned>(nh));
    XRaiseWindow(dpy_, sw->xid);
    XFlush(dpy_);
    sw->rect.w = nw;
    sw->rect.h = nh;
    auto fb = make_framebuffer(nw, nh);
    if (!fb->ok()) {
        pixels_short_once();
        add_damage(*sw, Rect{0, 0, nw, nh});  // the old pixels again, over the black
        return;
    }
    fb->copy_from(*sw->fb);
    sw->fb = std::move(fb);
    sw->damage.clear();
    add_damage(*sw, Rect{0, 0, nw, nh});
}

void X11Backend::pixels_short_once() {
    if (said_pixels_short_) return;
    said_pixels_short_ = true;
    std::fprintf(stderr,
                 "%s: not enough memory to draw on the whole grown screen; the rest is black\n",
                 program_invocation_short_name);
    std::fflush(stderr);
}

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
