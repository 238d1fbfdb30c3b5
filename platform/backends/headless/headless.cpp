// The headless display: native windows are cairo image surfaces, input comes from a queue.
// On the virtual clock, waiting for a deadline moves the clock there at once.
#include "platform/backends/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/backends/surfaces.h"
#include "platform/palette.h"
#include "platform/session/session.h"

namespace plat::headless {

namespace {
// The headless display that install() made the session's backend, while it is.
struct Installed {
    // Not owned: the session holds the display as its backend, and the display's destructor clears
    // this pointer.
    Display *display = nullptr;
};

}  // namespace

// A size that is not positive, or an unreadable PNG, leaves screen_ null; ok() reports that and
// install() then refuses the display.
Display::Display(const Options &o) : opts_(o) {
    if (opts_.width <= 0 || opts_.height <= 0) return;
    screen_ = new_surface(opts_.width, opts_.height);
    if (!opts_.background_png.empty()) {
        cairo_surface_t *png = cairo_image_surface_create_from_png(opts_.background_png.c_str());
        // Cairo reports a failed read through the surface's status, not a null pointer, and the
        // error surface is released like a good one.
        if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(png);
            cairo_surface_destroy(screen_);
            screen_ = nullptr;
            return;
        }
        // Black stays wherever the image does not cover the screen.
        fill_surface(screen_, 0);
        blit_surface(screen_, png, 0, 0);
        cairo_surface_destroy(png);
    } else {
        fill_surface(screen_, opts_.background_rgb);
    }
    cx_ = opts_.width / 2;
    cy_ = opts_.height / 2;
}

Display::~Display() {
    for (auto &[id, n] : natives_) cairo_surface_destroy(n.surface);
    if (screen_) cairo_surface_destroy(screen_);
    // The session that owns this display may be ending, its slots already gone: look, not make.
    if (Session *s = current_session())
        if (Installed *i = s->find_state<Installed>(); i && i->display == this)
            i->display = nullptr;
}

// Ids count up from 1 and are not reused, so 0 can mean no focus. The window joins the top of the
// stack even while it is hidden.
NativeId Display::create_window(const NativeDesc &desc) {
    NativeId id = next_id_++;
    NativeInfo n;
    n.desc = desc;
    n.surface = new_surface(desc.rect.w, desc.rect.h);
    if (desc.role == NativeRole::Saver) {
        fill_surface(n.surface, 0);
        // The negative offset lines the copy up with the screen: for a window at x = 100, its
        // column 0 shows screen column 100.
        blit_surface(n.surface, screen_, -desc.rect.x, -desc.rect.y);
    } else {
        fill_surface(n.surface, palette::pixel(palette::kSilver));
    }
    n.visible = desc.visible;
    natives_[id] = n;
    stack_.push_back(id);
    return id;
}

void Display::destroy_window(NativeId id) {
    auto it = natives_.find(id);
    if (it == natives_.end()) return;
    cairo_surface_destroy(it->second.surface);
    natives_.erase(it);
    // stack_ and natives_ must hold the same ids, since composite() looks up each stacked id with
    // at(), which throws for a missing one.
    std::erase(stack_, id);
    if (focused_ == id) focused_ = 0;
}

void Display::move_window(NativeId id, const Rect &rect) {
    auto it = natives_.find(id);
    if (it == natives_.end()) return;
    NativeInfo &n = it->second;
    // Only a change of size replaces the surface. The old picture stays at the top left and new
    // area is black. A pointer got earlier from surface() must then be fetched again, as the
    // display drops its reference to the old surface.
    if (rect.w != n.desc.rect.w || rect.h != n.desc.rect.h) {
        cairo_surface_t *s = new_surface(rect.w, rect.h);
        fill_surface(s, 0);
        blit_surface(s, n.surface, 0, 0);
        cairo_surface_destroy(n.surface);
        n.surface = s;
    }
    n.desc.rect = rect;
}

void Display::set_title(NativeId id, std::string_view title) {
    if (auto it = natives_.find(id); it != natives_.end())
        it->second.desc.title = std::string(title);
}

void Display::show_window(NativeId id, bool visible) {
    auto it = natives_.find(id);
    if (it == natives_.end()) return;
    it->second.visible = visible;
    // Showing also raises, even a window already visible. The id is erased first so that it is
    // stacked once; hiding keeps its place.
    if (visible) {
        std::erase(stack_, id);
        stack_.push_back(id);
    }
}

cairo_surface_t *Display::surface(NativeId id) {
    auto it = natives_.find(id);
    return it == natives_.end() ? nullptr : it->second.surface;
}

// Draws nothing, since composite() reads the window surfaces directly; it only records what was
// reported. A 10 by 20 rectangle adds 200 pixels, whichever window it belongs to.
void Display::present(NativeId, const Rect &changed) {
    ++presents_;
    presented_pixels_ += static_cast<int64_t>(changed.w) * changed.h;
    last_present_ = changed;
    if (present_log_) present_log_->push_back(changed);
}

void Display::set_cursor_pos(int x, int y) {
    // The last valid column is width - 1: on a 1024 wide screen, x = 1024 becomes 1023.
    cx_ = std::clamp(x, 0, opts_.width - 1);
    cy_ = std::clamp(y, 0, opts_.height - 1);
}

void Display::set_cursor_hidden(NativeId id, bool hidden) {
    if (auto it = natives_.find(id); it != natives_.end()) it->second.cursor_hidden = hidden;
}

void Display::inject_at(int64_t at_ms, const Event &ev) { enqueue(Pending{at_ms, seq_++, ev, {}}); }

void Display::call_at(int64_t at_ms, std::function<void()> action) {
    enqueue(Pending{at_ms, seq_++, Event{}, std::move(action)});
}

void Display::enqueue(Pending p) {
    // Keeps the queue sorted by time, then by order of arrival. An event injected for time 0 goes
    // ahead of one already waiting for 500, but behind earlier ones for time 0.
    auto pos =
        std::upper_bound(queue_.begin(), queue_.end(), p, [](const Pending &a, const Pending &b) {
            return a.at < b.at || (a.at == b.at && a.seq < b.seq);
        });
    queue_.insert(pos, p);
}

void Display::key_down(uint16_t vk, uint8_t ch, bool alt, bool shift) {
    Event e;
    e.kind = EventKind::KeyDown;
    // Focus and pointer position are taken now, not at delivery: a key injected right after
    // move_mouse() still carries the old position until wait_event() has handed out the move.
    e.window = focused_;
    e.vk = vk;
    e.ch = ch;
    e.alt = alt;
    e.shift = shift;
    e.x = cx_;
    e.y = cy_;
    inject(e);
}

void Display::key_outside_1252(uint16_t vk) {
    Event e;
    e.kind = EventKind::KeyDown;
    e.window = focused_;
    e.vk = vk;
    e.outside_1252 = true;
    e.x = cx_;
    e.y = cy_;
    inject(e);
    key_up(vk);
}

void Display::key_up(uint16_t vk, bool alt) {
    Event e;
    e.kind = EventKind::KeyUp;
    e.window = focused_;
    e.vk = vk;
    e.alt = alt;
    e.x = cx_;
    e.y = cy_;
    inject(e);
}

void Display::key(uint16_t vk, uint8_t ch, bool alt, bool shift) {
    key_down(vk, ch, alt, shift);
    key_up(vk, alt);
}

void Display::type(std::string_view text) {
    for (char c : text) {
        // Unsigned, so that bytes from 0x80 up stay positive in the comparisons and reach the
        // event as their code.
        auto u = static_cast<unsigned char>(c);
        uint16_t vk = 0xBA;  // some punctuation key
        bool shift = false;
        if (u >= 'a' && u <= 'z')
            vk = static_cast<uint16_t>(u - 'a' + 'A');
        else if (u >= 'A' && u <= 'Z')
            vk = u, shift = true;
        else if (u >= '0' && u <= '9')
            vk = u;
        else if (u == ' ')
            vk = 0x20;
        else if (u == '-')
            vk = 0xBD;
        // The key code and the character differ for small letters: 'a' goes out as key 0x41 with
        // character 0x61 and no shift, 'A' as the same key with shift.
        key(vk, u, false, shift);
    }
}

void Display::move_mouse(int x, int y) {
    Event e;
    e.kind = EventKind::MouseMove;
    e.x = x;
    e.y = y;
    inject(e);
}

void Display::click(int x, int y, MouseButton b) {
    Event e;
    e.kind = EventKind::ButtonDown;
    e.x = x;
    e.y = y;
    e.button = b;
    inject(e);
    // The release reuses the press event, so position and button match.
    e.kind = EventKind::ButtonUp;
    inject(e);
}

void Display::close_request(NativeId id) {
    Event e;
    e.kind = EventKind::CloseRequest;
    e.window = id;
    inject(e);
}

// True means `out` holds an event; false means an action ran or the deadline came. At time 100
// with an event due at 250, a deadline of 300 delivers it at 250, while a deadline of 200 returns
// false at 200 and leaves it queued.
bool Display::wait_event(Event &out, std::optional<int64_t> deadline) {
    Clock &clock = session().clock();
    for (;;) {
        int64_t now = clock.now_ms();
        if (!queue_.empty()) {
            const Pending &p = queue_.front();
            bool due = p.at <= now;
            // An event due exactly at the deadline wins over the timeout.
            if (!due && (!deadline || p.at <= *deadline)) {
                if (clock.is_virtual())
                    clock.advance_to(p.at);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(p.at - now));
                due = true;
            }
            if (due) {
                // Taken out before it runs, because an action may queue more entries, which can
                // move the vector's contents and leave `p` dangling.
                Pending taken = std::move(queue_.front());
                queue_.erase(queue_.begin());
                if (taken.action) {
                    taken.action();
                    return false;  // the core looks at its queue again before waiting on
                }
                out = taken.ev;
                // The pointer moves on delivery, clamped to the screen; the event keeps its own
                // coordinates.
                if (out.kind == EventKind::MouseMove || out.kind == EventKind::ButtonDown ||
                    out.kind == EventKind::ButtonUp)
                    set_cursor_pos(out.x, out.y);
                return true;
            }
        }
        if (deadline) {
            if (*deadline > now) {
                if (clock.is_virtual())
                    clock.advance_to(*deadline);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(*deadline - now));
            }
            return false;
        }
        // Reached only with an empty queue and no deadline. After a true answer the loop reads the
        // clock and queue again, so the hook must bring in something to wait for or finally return
        // false.
        if (idle_ && idle_()) continue;
        std::fputs("headless display: the program waits for input that will never come\n", stderr);
        std::abort();
    }
}

cairo_surface_t *Display::composite() {
    cairo_surface_t *out = new_surface(opts_.width, opts_.height);
    blit_surface(out, screen_, 0, 0);
    for (NativeId id : stack_) {
        // Later entries cover earlier ones, as the stack runs bottom to top.
        const NativeInfo &n = natives_.at(id);
        if (n.visible) blit_surface(out, n.surface, n.desc.rect.x, n.desc.rect.y);
    }
    return out;
}

bool Display::save_png(const std::string &path) {
    cairo_surface_t *img = composite();
    bool ok = cairo_surface_write_to_png(img, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(img);
    return ok;
}

Display *install(const Options &o, std::string *error) {
    auto d = std::make_unique<Display>(o);
    // Checked before the session is touched, so a failure leaves the backend and clock in use as
    // they were.
    if (!d->ok()) {
        if (error)
            *error =
                o.background_png.empty() ? "bad screen size" : "cannot read " + o.background_png;
        return nullptr;
    }
    Session &s = session();
    if (o.virtual_clock) s.clock().use_virtual(0);
    // Taken before the move, which leaves `d` empty.
    Display *raw = d.get();
    s.set_backend(std::move(d));
    s.state<Installed>().display = raw;
    return raw;
}

Display *current() {
    // Looks without creating the state; null without a session, before install(), or once the
    // installed display is destroyed.
    Session *s = current_session();
    Installed *i = s ? s->find_state<Installed>() : nullptr;
    return i ? i->display : nullptr;
}

}  // namespace plat::headless
