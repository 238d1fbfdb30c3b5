// Waiting on X11: the server's events become the program's input events, Expose repaints from
// the framebuffer, and a byte on the signal pipe becomes EventKind::Terminate.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/backends/x11/input_method.h"
#include "platform/backends/keys/keys.h"
#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

namespace {

// X's buttons 4 to 7 are the wheel: up, down, left, right.
MouseButton wheel_button(unsigned button) {
    switch (button) {
    case Button4:
        return MouseButton::WheelUp;
    case Button5:
        return MouseButton::WheelDown;
    case 6:
        return MouseButton::WheelLeft;
    default:
        return MouseButton::WheelRight;
    }
}

}  // namespace

bool X11Backend::read_signal() {
    int fd = signal_pipe_read_end();
    if (fd < 0) return false;
    unsigned char buf[64];
    bool got = false;
    while (read(fd, buf, sizeof buf) > 0) got = true;
    return got;
}

X11Backend::Ready X11Backend::poll_ready(int timeout_ms) {
    pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {signal_pipe_read_end(), POLLIN, 0}};
    // A descriptor of -1 is passed over by poll.
    if (poll(fds, 2, timeout_ms) <= 0) return {};
    if (fds[0].revents & (POLLHUP | POLLERR)) {
        // The server went away: Xlib's reading reports it through the I/O error handler.
        XNoOp(dpy_);
        XSync(dpy_, False);
    }
    return {(fds[0].revents & POLLIN) != 0, (fds[1].revents & POLLIN) != 0};
}

void X11Backend::read_events(bool socket_readable) {
    // Xlib may already hold events it read while waiting for a reply; the socket is read only
    // while poll says it holds more.
    for (;;) {
        XEvent ev;
        while (XEventsQueued(dpy_, QueuedAlready)) {
            XNextEvent(dpy_, &ev);
            translate(ev);
        }
        if (!socket_readable) return;
        XEventsQueued(dpy_, QueuedAfterReading);
        socket_readable = poll_ready(0).x;
    }
}

void X11Backend::flush_requests() {
    // XFlush also tries to read the socket, so it is skipped when nothing was asked since the last.
    unsigned long next = XNextRequest(dpy_);
    if (next == flushed_request_) return;
    XFlush(dpy_);
    flushed_request_ = next;
}

bool X11Backend::wait_event(Event &out, std::optional<int64_t> deadline_ms) {
    // An idle pass costs one poll: the socket and the signal pipe are read only when poll says
    // they hold something, and what the blocking poll learned is not asked again.
    std::optional<Ready> known;
    for (;;) {
        // What the program drew since the last wait goes out before anything else.
        flush_damage();
        Ready ready = known ? *known : poll_ready(0);
        known.reset();
        if (ready.signal && read_signal()) {
            out = Event{};
            out.kind = EventKind::Terminate;
            return true;
        }
        read_events(ready.x);
        if (adopt_ && watched_window_failed()) {
            watch_window_errors(adopt_);
            Event e;
            e.kind = EventKind::Terminate;
            push(e);
        }
        if (!queue_.empty()) {
            out = queue_.front();
            queue_.pop_front();
            return true;
        }
        int64_t now = now_ms();
        flush_damage();  // an Expose may have asked for pixels
        if (XEventsQueued(dpy_, QueuedAlready)) continue;
        flush_requests();
        if (deadline_ms && now >= *deadline_ms) return false;
        int timeout = -1;
        if (deadline_ms) timeout = static_cast<int>(std::min<int64_t>(*deadline_ms - now, 1 << 30));
        known = poll_ready(timeout);
    }
}

// A pointer event at its place in our window's top-level coordinates, or on the screen when the
// window is not ours.
void X11Backend::push_pointer(Event e, ::Window xw, int x, int y, int x_root, int y_root,
                              unsigned state) {
    NativeWin *w = find_xid(xw);
    e.window = w ? w->id : 0;
    e.x = w ? w->rect.x + x : x_root;
    e.y = w ? w->rect.y + y : y_root;
    e.shift = state & ShiftMask;
    e.ctrl = state & ControlMask;
    e.alt = state & Mod1Mask;
    push(e);
}

void X11Backend::translate(XEvent &ev) {
    if (im_ && im_->filter(ev)) {
        // A key of a sequence under way; a dead key or Compose is still a key press.
        if (ev.type == KeyPress && !adopt_ && keys::starts_sequence(XLookupKeysym(&ev.xkey, 0)))
            translate_key(ev.xkey, true, true);
        return;
    }
    if (ev.type == randr_event_) {
        XRRUpdateConfiguration(&ev);
        return;
    }
    switch (ev.type) {
    case Expose:
        if (NativeWin *w = find_xid(ev.xexpose.window))
            add_damage(*w, Rect{ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height});
        return;
    case KeyPress:
    case KeyRelease:
        if (!adopt_) translate_key(ev.xkey, ev.type == KeyPress);
        return;
    case MotionNotify: {
        if (adopt_) return;
        // Only the latest place of a run of movements matters.
        XEvent next;
        while (XEventsQueued(dpy_, QueuedAlready) &&
               (XPeekEvent(dpy_, &next), next.type == MotionNotify) &&
               next.xmotion.window == ev.xmotion.window)
            XNextEvent(dpy_, &ev);
        Event e;
        e.kind = EventKind::MouseMove;
        const XMotionEvent &m = ev.xmotion;
        push_pointer(e, m.window, m.x, m.y, m.x_root, m.y_root, m.state);
        return;
    }
    case ButtonPress:
    case ButtonRelease: {
        if (adopt_) return;
        Event e;
        switch (ev.xbutton.button) {
        case Button1:
            e.button = MouseButton::Left;
            break;
        case Button2:
            e.button = MouseButton::Middle;
            break;
        case Button3:
            e.button = MouseButton::Right;
            break;
        case Button4:
        case Button5:
        case 6:
        case 7:
            // A notch of the wheel is its press; its release says nothing more.
            if (ev.type != ButtonPress) return;
            e.button = wheel_button(ev.xbutton.button);
            break;
        default:
            return;  // the side buttons press nothing
        }
        e.kind = ev.type == ButtonPress ? EventKind::ButtonDown : EventKind::ButtonUp;
        const XButtonEvent &b = ev.xbutton;
        push_pointer(e, b.window, b.x, b.y, b.x_root, b.y_root, b.state);
        return;
    }
    case ClientMessage:
        if (ev.xclient.message_type == atom_.wm_protocols && ev.xclient.format == 32 &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atom_.wm_delete_window) {
            if (NativeWin *w = find_xid(ev.xclient.window)) {
                Event e;
                e.kind = EventKind::CloseRequest;
                e.window = w->id;
                push(e);
            }
        }
        return;
    case MapNotify:
        if (ev.xmap.window == focus_) focus_window(focus_);
        return;
    case ConfigureNotify: {
        const XConfigureEvent &c = ev.xconfigure;
        if (c.window == root_) {
            root_w_ = c.width;
            root_h_ = c.height;
        } else if (adopt_ && c.window == adopt_) {
            if (c.width != adopt_w_ || c.height != adopt_h_) {
                adopt_w_ = c.width;
                adopt_h_ = c.height;
                Event e;
                e.kind = EventKind::Resize;
                e.window = static_cast<NativeId>(adopt_);
                e.width = c.width;
                e.height = c.height;
                push(e);
            }
        }
        return;
    }
    case DestroyNotify:
        if (adopt_ && ev.xdestroywindow.window == adopt_) {
            Event e;
            e.kind = EventKind::Terminate;
            push(e);
        }
        return;
    default:
        return;
    }
}

void X11Backend::translate_key(XKeyEvent &k, bool down, bool filtered) {
    // A press goes through the input method (which makes the characters of dead keys and
    // Compose sequences); a release only needs its key.
    TypedKey typed_key;
    if (down && im_) {
        typed_key = im_->lookup(k, filtered);
    } else {
        char buf[16];
        XLookupString(&k, buf, sizeof buf, &typed_key.keysym, nullptr);
    }
    KeySym typed = typed_key.keysym;
    KeySym base = XLookupKeysym(&k, 0);
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    NativeWin *w = find_xid(k.window);
    e.window = focus_ ? focus_ : (w ? w->id : 0);
    e.x = k.x_root;
    e.y = k.y_root;
    e.vk = keys::vk_from_keysyms(base, typed);
    e.shift = k.state & ShiftMask;
    e.ctrl = k.state & ControlMask;
    e.alt = k.state & Mod1Mask;
    // The state is what was held before this key: a modifier going down holds itself.
    if (down && e.vk == 0x10) e.shift = true;
    if (down && e.vk == 0x11) e.ctrl = true;
    if (down && e.vk == 0x12 && base != XK_ISO_Level3_Shift) e.alt = true;
    e.ch = down ? keys::cp1252_from_keysym(typed, e.ctrl) : 0;
    e.outside_1252 = down && keys::keysym_outside_1252(typed, e.ctrl);
    std::vector<Event> more =
        down ? keys::apply_typed_text(e, typed_key.text) : std::vector<Event>{};
    // Keycode 0 is no key: the input method's own press that carries what a sequence made.
    e.repeat = down && k.keycode != 0 && keys_down_[k.keycode & 0xFF];
    if (k.keycode != 0) keys_down_[k.keycode & 0xFF] = down;
    push(e);
    for (const Event &m : more) push(m);
}

}  // namespace plat::x11
