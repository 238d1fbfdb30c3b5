// The framebuffer display's side of the holder's channel: the first Screen and Keymap awaited at
// the start, then input turned into events, pings answered, new screens and keymaps taken, and
// the wait for input as a poll of the socket until the deadline.
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/backends/framebuffer/display.h"
#include "platform/backends/framebuffer/framebuffer.h"
#include "platform/session/session.h"

namespace plat::framebuffer {

namespace channel = lockcore::channel;

namespace {

constexpr int kOpenWaitMs = 10000;

// The keymap's text from its descriptor, which the message's owner closes.
bool read_keymap(const channel::Message &m, Keyboard &kb) {
    struct stat st;
    if (m.fd < 0 || fstat(m.fd, &st) != 0 || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) < m.code)
        return false;
    void *p = mmap(nullptr, m.code, PROT_READ, MAP_PRIVATE, m.fd, 0);
    if (p == MAP_FAILED) return false;
    bool ok = kb.set_keymap(std::string_view(static_cast<const char *>(p), m.code));
    munmap(p, m.code);
    return ok;
}

void close_fd(channel::Message &m) {
    if (m.fd >= 0) close(m.fd);
    m.fd = -1;
}

MouseButton button_of(uint32_t code) {
    switch (code) {
    case 1:
        return MouseButton::Left;
    case 2:
        return MouseButton::Middle;
    case 3:
        return MouseButton::Right;
    case 4:
        return MouseButton::WheelUp;
    case 5:
        return MouseButton::WheelDown;
    case 6:
        return MouseButton::WheelLeft;
    default:
        return MouseButton::WheelRight;
    }
}

void wipe(std::string &s) {
    // The entry is a password: it does not stay in freed memory.
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

}  // namespace

std::unique_ptr<Backend> open(int fd, std::string &error) {
    auto keyboard = std::make_unique<Keyboard>(compose_locale_from_environment());
    std::unique_ptr<SharedScreen> screen;
    channel::Message first;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenWaitMs);
    while (!screen || !keyboard->has_keymap()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            error = "the holder of the screen sent no screen and keymap in time";
            close(fd);
            return nullptr;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kOpenWaitMs))) <= 0) continue;
        channel::Message m;
        channel::Received got = channel::receive(fd, m);
        if (got == channel::Received::Closed) {
            error = "the holder of the screen closed its channel";
            close(fd);
            return nullptr;
        }
        if (got != channel::Received::Message || !channel::from_holder(m.kind)) {
            close_fd(m);
            continue;
        }
        if (m.kind == channel::Kind::Ping) {
            channel::Message pong;
            pong.kind = channel::Kind::Pong;
            pong.serial = m.serial;
            channel::send(fd, pong);
        } else if (m.kind == channel::Kind::Screen) {
            auto s = std::make_unique<SharedScreen>(m);
            if (s->ok()) {
                screen = std::move(s);
                first = m;
            }
        } else if (m.kind == channel::Kind::Keymap) {
            read_keymap(m, *keyboard);
        } else if (m.kind == channel::Kind::Modifiers) {
            keyboard->set_modifiers(m.depressed, m.latched, m.locked, m.group);
        }
        // Input before the screen is there was typed at no saver: it is dropped.
        close_fd(m);
    }
    first.fd = -1;
    return std::make_unique<FbDisplay>(fd, std::move(screen), first, std::move(keyboard));
}

bool FbDisplay::send(const channel::Message &m) {
    if (closed_) return false;
    return channel::send(fd_, m);
}

void FbDisplay::read_channel() {
    while (!closed_) {
        channel::Message m;
        channel::Received got = channel::receive(fd_, m);
        if (got == channel::Received::Nothing) return;
        if (got == channel::Received::Closed) {
            // The holder is gone, and the screen with it.
            closed_ = true;
            return;
        }
        if (got == channel::Received::Bad || !channel::from_holder(m.kind)) {
            close_fd(m);
            continue;
        }
        handle(m);
        close_fd(m);
    }
}

void FbDisplay::handle(channel::Message &m) {
    switch (m.kind) {
    case channel::Kind::Screen:
        new_screen(m);
        return;
    case channel::Kind::Keymap:
        read_keymap(m, *keyboard_);
        return;
    case channel::Kind::Modifiers:
        keyboard_->set_modifiers(m.depressed, m.latched, m.locked, m.group);
        return;
    case channel::Kind::Key:
        for (Event e : keyboard_->key(m.code, m.down)) {
            e.window = focus_ ? focus_ : saver_;
            queue_.push_back(e);
        }
        return;
    case channel::Kind::Motion: {
        Event e;
        e.kind = EventKind::MouseMove;
        e.x = m.x;
        e.y = m.y;
        queue_.push_back(e);
        return;
    }
    case channel::Kind::Button: {
        Event e;
        e.button = button_of(m.code);
        bool wheel = m.code >= 4;
        // A notch of the wheel is its press; its release says nothing more.
        if (wheel && !m.down) return;
        e.kind = m.down ? EventKind::ButtonDown : EventKind::ButtonUp;
        e.x = m.x;
        e.y = m.y;
        queue_.push_back(e);
        return;
    }
    case channel::Kind::Ping: {
        channel::Message pong;
        pong.kind = channel::Kind::Pong;
        pong.serial = m.serial;
        send(pong);
        return;
    }
    case channel::Kind::CheckResult:
        // Only the answer to a check this process asked for.
        if (m.serial != 0 && m.serial <= next_check_)
            checks_[m.serial] = static_cast<uint8_t>(m.code);
        return;
    default:
        return;
    }
}

// The holder made the screen anew (a monitor came or went) and copied the old picture into it:
// that is the picture under the windows from now on, and the saver window hears of the size.
void FbDisplay::new_screen(channel::Message &m) {
    auto s = std::make_unique<SharedScreen>(m);
    if (!s->ok()) return;
    bool resized = s->width() != screen_->width() || s->height() != screen_->height();
    screen_ = std::move(s);
    cairo_surface_destroy(frozen_);
    frozen_ = screen_->copy();
    dpi_ = m.dpi;
    monitors_.clear();
    for (const channel::Box &b : m.boxes) monitors_.push_back(Rect{b.x, b.y, b.w, b.h});
    cx_ = std::clamp(m.x, 0, screen_->width() - 1);
    cy_ = std::clamp(m.y, 0, screen_->height() - 1);
    // Boxes noted for the old memory may lie outside the new one.
    damage_.clear();
    if (resized && saver_) {
        Event e;
        e.kind = EventKind::Resize;
        e.window = saver_;
        e.width = screen_->width();
        e.height = screen_->height();
        queue_.push_back(e);
    }
    // The windows go into the new memory as they stand.
    add_damage(Rect{0, 0, screen_->width(), screen_->height()});
}

void FbDisplay::take_event(Event &out) {
    out = queue_.front();
    queue_.pop_front();
    if (out.kind == EventKind::MouseMove || out.kind == EventKind::ButtonDown ||
        out.kind == EventKind::ButtonUp) {
        cx_ = std::clamp(out.x, 0, screen_width() - 1);
        cy_ = std::clamp(out.y, 0, screen_height() - 1);
        follow_pointer();
    } else if (out.kind == EventKind::KeyDown || out.kind == EventKind::KeyUp) {
        out.x = cx_;
        out.y = cy_;
    }
}

bool FbDisplay::wait_event(Event &out, std::optional<int64_t> deadline_ms) {
    Clock &clock = session().clock();
    for (;;) {
        // What the program drew since the last wait goes out before anything else.
        flush();
        read_channel();
        if (!queue_.empty()) {
            take_event(out);
            return true;
        }
        if (closed_) {
            // Once told, the program ends; a wait with a deadline still keeps its time.
            if (!told_closed_ || !deadline_ms) {
                told_closed_ = true;
                out = Event{};
                out.kind = EventKind::Terminate;
                return true;
            }
            int64_t now = clock.now_ms();
            if (*deadline_ms > now) {
                if (clock.is_virtual())
                    clock.advance_to(*deadline_ms);
                else
                    poll(nullptr, 0,
                         static_cast<int>(std::min<int64_t>(*deadline_ms - now, 1 << 30)));
            }
            return false;
        }
        int64_t now = clock.now_ms();
        if (deadline_ms && now >= *deadline_ms) return false;
        int timeout = -1;
        if (deadline_ms) timeout = static_cast<int>(std::min<int64_t>(*deadline_ms - now, 1 << 30));
        pollfd p{fd_, POLLIN, 0};
        int n = poll(&p, 1, timeout);
        if (n == 0 && deadline_ms && clock.is_virtual()) clock.advance_to(*deadline_ms);
    }
}

void FbDisplay::send_verdict() {
    channel::Message m;
    m.kind = channel::Kind::Verdict;
    send(m);
}

uint32_t FbDisplay::start_check(std::string_view entry) {
    uint32_t serial = ++next_check_;
    channel::Message m;
    m.kind = channel::Kind::Check;
    m.serial = serial;
    m.text.assign(entry.data(), entry.size());
    // An entry that cannot be sent is answered here, so that nobody waits for it.
    if (!send(m)) checks_[serial] = channel::CheckFailed;
    wipe(m.text);
    return serial;
}

std::optional<uint8_t> FbDisplay::check_result(uint32_t serial) {
    read_channel();
    auto it = checks_.find(serial);
    if (it == checks_.end()) {
        if (closed_ && serial != 0 && serial <= next_check_) return channel::CheckFailed;
        return std::nullopt;
    }
    return it->second;
}

void send_verdict() {
    if (FbDisplay *d = current()) d->send_verdict();
}

uint32_t start_check(std::string_view entry) {
    FbDisplay *d = current();
    return d ? d->start_check(entry) : 0;
}

std::optional<uint8_t> check_result(uint32_t serial) {
    if (FbDisplay *d = current()) return d->check_result(serial);
    // Without the holder no check is ever answered.
    return channel::CheckFailed;
}

}  // namespace plat::framebuffer
