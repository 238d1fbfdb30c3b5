// The X11 backend as the guard's child: input arrives on the guard's channel instead of from the
// server, pings are answered, and the first frame and the verdict are reported to the guard.
#include <sys/socket.h>
#include <unistd.h>

#include "guard/channel.h"
#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

namespace {

int g_verdict_fd = -1;

void send_message(int fd, const guard_channel::Message &m) {
    uint8_t buf[guard_channel::kSize];
    guard_channel::encode(m, buf);
    ssize_t n = send(fd, buf, sizeof buf, MSG_NOSIGNAL);
    (void)n;  // a guard that is gone ends this process anyway
}

}  // namespace

void X11Backend::read_guard_channel() {
    for (;;) {
        uint8_t buf[guard_channel::kSize + 1];
        ssize_t n = recv(guard_fd_, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) return;
        if (n == 0) {
            // The guard is gone: so is the screen this saver was drawing on.
            Event e;
            e.kind = EventKind::Terminate;
            push(e);
            close(guard_fd_);
            guard_fd_ = -2;  // still guarded, but nothing more to read
            return;
        }
        guard_channel::Message m;
        if (!guard_channel::parse(buf, static_cast<size_t>(n), m) ||
            !guard_channel::from_guard(m.kind))
            continue;  // not a message of the guard's: dropped
        if (m.kind == guard_channel::Kind::Ping) {
            guard_channel::Message pong;
            pong.kind = guard_channel::Kind::Pong;
            pong.serial = m.serial;
            send_message(guard_fd_, pong);
            continue;
        }
        // The guard's input as the server would have sent it to our saver window, so that it
        // takes the same way as ever: the input method, the wheel, the pointer's shape. Keys are
        // looked up on our own connection to the same server.
        NativeWin *saver = find(saver_);
        XEvent ev{};
        ev.xany.display = dpy_;
        ev.xany.window = saver ? saver->xid : root_;
        if (m.kind == guard_channel::Kind::Key) {
            ev.type = m.down ? KeyPress : KeyRelease;
            XKeyEvent &k = ev.xkey;
            k.root = root_;
            k.x = k.x_root = m.x;
            k.y = k.y_root = m.y;
            k.state = m.state;
            k.keycode = m.code;
            k.same_screen = True;
        } else if (m.kind == guard_channel::Kind::Button) {
            ev.type = m.down ? ButtonPress : ButtonRelease;
            XButtonEvent &bt = ev.xbutton;
            bt.root = root_;
            bt.x = bt.x_root = m.x;
            bt.y = bt.y_root = m.y;
            bt.state = m.state;
            bt.button = m.code;
            bt.same_screen = True;
        } else if (m.kind == guard_channel::Kind::Motion) {
            ev.type = MotionNotify;
            XMotionEvent &mo = ev.xmotion;
            mo.root = root_;
            mo.x = mo.x_root = m.x;
            mo.y = mo.y_root = m.y;
            mo.state = m.state;
            mo.same_screen = True;
        } else {
            continue;
        }
        from_guard_ = true;
        translate(ev);
        from_guard_ = false;
    }
}

void X11Backend::note_frame(bool saver_sent) {
    if (guard_framed_ || !saver_sent || guard_fd_ < 0) return;
    guard_framed_ = true;
    // The guard hears of the frame once the server has it.
    XSync(dpy_, False);
    guard_channel::Message m;
    m.kind = guard_channel::Kind::Frame;
    send_message(guard_fd_, m);
}

void X11Backend::guard_pointer_shown(bool shown) {
    if (guard_fd_ < 0) return;
    guard_channel::Message m;
    m.kind = guard_channel::Kind::Pointer;
    m.code = shown ? 1 : 0;
    send_message(guard_fd_, m);
}

std::unique_ptr<Backend> open_guarded(unsigned long parent, int channel_fd, std::string &error) {
    std::unique_ptr<Backend> b = open(error);
    if (!b) return nullptr;
    auto *x = static_cast<X11Backend *>(b.get());
    XWindowAttributes a;
    {
        ErrorTrap trap(x->display());
        Status st = XGetWindowAttributes(x->display(), parent, &a);
        if (trap.sync() != 0 || !st) {
            error = "the guard's window is not on the X display";
            return nullptr;
        }
    }
    x->set_guarded(parent, channel_fd);
    quiet_io_error();
    g_verdict_fd = channel_fd;
    return b;
}

void send_verdict() {
    if (g_verdict_fd < 0) return;
    guard_channel::Message m;
    m.kind = guard_channel::Kind::Verdict;
    send_message(g_verdict_fd, m);
}

}  // namespace plat::x11
