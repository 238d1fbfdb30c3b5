// Native windows on X11: managed dialogs and the adopted saver window, their titles, their
// pixels and the pointer over them.
#include <X11/Xatom.h>

#include <algorithm>

#include "platform/backends/x11/input_method.h"
#include "platform/backends/keys/keys.h"
#include "platform/backends/x11/wm_hints.h"
#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

namespace {

void fill(cairo_surface_t *s, double r, double g, double b) {
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
}

constexpr long kInputMask =
    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

}  // namespace

NativeWin *X11Backend::find(NativeId id) {
    auto it = wins_.find(id);
    return it == wins_.end() ? nullptr : it->second.get();
}

NativeWin *X11Backend::find_xid(::Window xid) { return find(static_cast<NativeId>(xid)); }

std::unique_ptr<Framebuffer> X11Backend::make_framebuffer(int w, int h) {
    auto fb = std::make_unique<Framebuffer>(dpy_, fmt_, w, h, shm_);
    if (shm_ && fb->ok() && !fb->shm()) {
        // The server refused the memory (a remote client): the socket it is from now on.
        shm_ = false;
        stats_.shm = false;
    }
    return fb;
}

NativeId X11Backend::create_window(const NativeDesc &desc) {
    switch (desc.role) {
    case NativeRole::Saver:
        // The screen is held by the holder, which the saver draws for through its framebuffer;
        // here a saver window only draws into a window that another program holds.
        return adopt_ ? adopt_saver() : 0;
    case NativeRole::SaverPopup:
        return 0;
    case NativeRole::Dialog:
        return adopt_ ? 0 : create_dialog(desc);
    }
    return 0;
}

NativeId X11Backend::create_dialog(const NativeDesc &desc) {
    int w = std::max(desc.rect.w, 1), h = std::max(desc.rect.h, 1);
    auto win = std::make_unique<NativeWin>();
    win->fb = make_framebuffer(w, h);
    if (!win->fb->ok()) return 0;
    fill(win->fb->surface(), 0xC0 / 255.0, 0xC0 / 255.0, 0xC0 / 255.0);
    XSetWindowAttributes a{};
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.colormap = cmap_;
    a.event_mask = ExposureMask | kInputMask | StructureNotifyMask | FocusChangeMask;
    win->xid =
        XCreateWindow(dpy_, root_, desc.rect.x, desc.rect.y, w, h, 0, fmt_.depth, InputOutput,
                      fmt_.visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &a);
    if (!win->xid) return 0;
    NativeId id = adopt_created(std::move(win), desc, Rect{desc.rect.x, desc.rect.y, w, h});
    if (desc.visible) show_window(id, true);
    return id;
}

// What every window made here needs once the server has it: its id, place, properties, a GC
// that asks for no exposure events, its entry in the table and its title.
NativeId X11Backend::adopt_created(std::unique_ptr<NativeWin> win, const NativeDesc &desc,
                                   Rect rect) {
    win->id = static_cast<NativeId>(win->xid);
    win->role = desc.role;
    win->rect = rect;
    set_wm_properties(*win, desc);
    XGCValues gv{};
    gv.graphics_exposures = False;
    win->gc = XCreateGC(dpy_, win->xid, GCGraphicsExposures, &gv);
    NativeId id = win->id;
    wins_[id] = std::move(win);
    set_title(id, desc.title);
    return id;
}

void X11Backend::set_wm_properties(NativeWin &w, const NativeDesc &desc) {
    set_wm_class(dpy_, w.xid, desc.role, desc.class_name);
    set_client_machine_and_pid(dpy_, w.xid, atom_.net_wm_pid);
    if (NativeWin *owner = find(desc.transient_for)) XSetTransientForHint(dpy_, w.xid, owner->xid);
    if (desc.role != NativeRole::Dialog) return;

    // A dialog is placed where the program puts it (a window manager may place it otherwise),
    // and keeps its size.
    set_fixed_size(dpy_, w.xid, w.rect);
    XWMHints *wh = XAllocWMHints();
    wh->flags = InputHint | StateHint;
    wh->input = True;
    wh->initial_state = NormalState;
    XSetWMHints(dpy_, w.xid, wh);
    XFree(wh);
    Atom protocols[] = {atom_.wm_delete_window};
    XSetWMProtocols(dpy_, w.xid, protocols, 1);
    set_dialog_type(dpy_, w.xid, atom_.net_wm_window_type, atom_.net_wm_window_type_dialog);
    if (desc.modal) set_modal_state(dpy_, w.xid, atom_.net_wm_state, atom_.net_wm_state_modal);
    // _NET_WM_ICON: width, height, then the ARGB rows, each in a long.
    std::vector<unsigned long> icon;
    if (desc.icon && desc.icon->width > 0 && desc.icon->height > 0) {
        icon.push_back(static_cast<unsigned long>(desc.icon->width));
        icon.push_back(static_cast<unsigned long>(desc.icon->height));
        icon.insert(icon.end(), desc.icon->argb.begin(), desc.icon->argb.end());
    }
    if (icon.size() > 2)
        XChangeProperty(dpy_, w.xid, atom_.net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(icon.data()),
                        static_cast<int>(icon.size()));
}

void X11Backend::destroy_window(NativeId id) {
    auto it = wins_.find(id);
    if (it == wins_.end()) return;
    NativeWin &w = *it->second;
    if (id == saver_) saver_ = 0;
    if (focus_ == id) focus_ = 0;
    if (w.gc) XFreeGC(dpy_, w.gc);
    w.fb.reset();
    if (im_) im_->forget(w.xid);
    if (!w.adopted) XDestroyWindow(dpy_, w.xid);
    // Events already queued for the window would reach a window that is no more.
    std::erase_if(
        queue_, [id](const Event &e) { return e.window == id && e.kind != EventKind::Terminate; });
    wins_.erase(it);
    XFlush(dpy_);
}

void X11Backend::move_window(NativeId id, const Rect &rect) {
    NativeWin *w = find(id);
    if (!w || w->adopted || w->role == NativeRole::Saver) return;  // the saver covers the screen
    int nw = std::max(rect.w, 1), nh = std::max(rect.h, 1);
    if (nw != w->fb->width() || nh != w->fb->height()) {
        auto fb = make_framebuffer(nw, nh);
        if (!fb->ok()) return;
        fb->copy_from(*w->fb);
        w->fb = std::move(fb);
        w->damage.clear();
        if (w->role == NativeRole::Dialog)
            set_fixed_size(dpy_, w->xid, Rect{rect.x, rect.y, nw, nh});
    }
    w->rect = Rect{rect.x, rect.y, nw, nh};
    XMoveResizeWindow(dpy_, w->xid, rect.x, rect.y, static_cast<unsigned>(nw),
                      static_cast<unsigned>(nh));
    add_damage(*w, Rect{0, 0, nw, nh});
}

void X11Backend::set_title(NativeId id, std::string_view title) {
    NativeWin *w = find(id);
    if (!w || w->adopted) return;
    std::string latin1 = keys::latin1_from_cp1252(title);
    std::string utf8 = keys::utf8_from_cp1252(title);
    XChangeProperty(dpy_, w->xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(latin1.data()),
                    static_cast<int>(latin1.size()));
    XChangeProperty(dpy_, w->xid, atom_.net_wm_name, atom_.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(utf8.data()),
                    static_cast<int>(utf8.size()));
}

void X11Backend::show_window(NativeId id, bool visible) {
    NativeWin *w = find(id);
    if (!w || w->adopted || w->mapped == visible) return;
    w->mapped = visible;
    if (visible) {
        XMapRaised(dpy_, w->xid);
        if (focus_ == id) focus_window(id);
    } else {
        XUnmapWindow(dpy_, w->xid);
    }
    XFlush(dpy_);
}

void X11Backend::focus_window(NativeId id) {
    NativeWin *w = find(id);
    if (!w || w->adopted) return;
    focus_ = id;
    if (!w->mapped) return;
    XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);  // fails quietly while unmapped
    XFlush(dpy_);
}

cairo_surface_t *X11Backend::surface(NativeId id) {
    NativeWin *w = find(id);
    return w ? w->fb->surface() : nullptr;
}

// Only noted here: the next wait for input sends it, so a tick that draws several shapes sends
// each changed rectangle once, and shared memory is never written while the server reads it.
void X11Backend::present(NativeId id, const Rect &changed) {
    if (NativeWin *w = find(id)) add_damage(*w, changed);
}

void X11Backend::add_damage(NativeWin &w, Rect r) {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, w.fb->width()), y1 = std::min(r.y + r.h, w.fb->height());
    if (x1 <= x0 || y1 <= y0) return;
    add_damage_part(w.damage, Rect{x0, y0, x1 - x0, y1 - y0});
}

void X11Backend::flush_damage() {
    bool sent = false;
    for (auto &[id, w] : wins_) {
        if (w->damage.empty()) continue;
        // A present big enough for the framebuffer's shared memory sends all its rectangles
        // from there, the small ones among them too: copying those into the small presents'
        // segment would cost the program more than it saves the server.
        bool memory = w->mapped && w->fb->worth_memory(w->damage);
        if (w->mapped)
            for (const Rect &r : w->damage) {
                w->fb->put(w->xid, w->gc, r, memory, stats_);
                sent = true;
            }
        w->damage.clear();
    }
    if (sent) {
        // The round trip that frees the small presents' segment goes with the present, so the
        // server answers it in the same wake-up.
        bool segment_full = false;
        for (auto &[id, w] : wins_) segment_full |= w->fb->wants_round_trip();
        if (segment_full) {
            XSync(dpy_, False);
            server_caught_up();
        }
        flush_requests();
    }
}

void X11Backend::server_caught_up() {
    for (auto &[id, w] : wins_) w->fb->server_caught_up();
}

void X11Backend::cursor_pos(int &x, int &y) {
    ::Window r, c;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask;
    ::Window over = adopt_ ? adopt_ : root_;
    if (!XQueryPointer(dpy_, over, &r, &c, &rx, &ry, &wx, &wy, &mask)) {
        // The pointer is on another screen: the nearest place on ours is as good as any.
        wx = std::clamp(wx, 0, screen_width() - 1);
        wy = std::clamp(wy, 0, screen_height() - 1);
    }
    x = wx;
    y = wy;
}

void X11Backend::set_cursor_pos(int x, int y) {
    if (adopt_) return;  // another program's screen: the pointer is not ours to move
    x = std::clamp(x, 0, root_w_ - 1);
    y = std::clamp(y, 0, root_h_ - 1);
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, x, y);
    XFlush(dpy_);
}

void X11Backend::set_cursor_hidden(NativeId id, bool hidden) {
    set_cursor_shape(id, hidden ? PointerShape::Hidden : PointerShape::Arrow);
}

void X11Backend::set_cursor_shape(NativeId id, PointerShape shape) {
    NativeWin *w = find(id);
    if (!w || w->adopted) return;
    // Only the saver hides the pointer. A dialog's class without a cursor of its own leaves the
    // arrow: over the prompt and the notice a mouse user must see where the click goes.
    if (shape == PointerShape::Hidden && w->role != NativeRole::Saver) shape = PointerShape::Arrow;
    int state = shape == PointerShape::Hidden ? 1 : shape == PointerShape::IBeam ? 2 : 0;
    if (w->cursor == state) return;
    w->cursor = state;
    XDefineCursor(dpy_, w->xid,
                  shape == PointerShape::Hidden  ? invisible_
                  : shape == PointerShape::IBeam ? ibeam_
                                                 : arrow_);
    XFlush(dpy_);
}

}  // namespace plat::x11
