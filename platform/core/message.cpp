// The message queue: posting and sending, the fetch order, input turned into messages, the quit.
// Fetch order: posted, input, quit, paint, timer; otherwise wait on the backend until the next timer.
#include <algorithm>
#include <utility>

#include "platform/core/core_internal.h"

namespace plat::core {

// The slot that keeps a character beyond code page 1252 for its key message; 0 for none.
static DWORD wide_slot(char32_t wide) {
    State &s = state();
    if (!wide) return 0;
    s.next_wide = static_cast<uint8_t>(s.next_wide == 255 ? 1 : s.next_wide + 1);
    s.wide_typed[s.next_wide] = wide;
    return s.next_wide;
}

static DWORD key_lparam(const Event &ev, bool up) {
    DWORD l = 1u | (static_cast<DWORD>(ev.ch) << 16);
    if (ev.alt) l |= 0x20000000u;
    if (ev.outside_1252 && !up) l |= kKeyOutside1252 | (wide_slot(ev.wide) << 16);
    if (ev.repeat || up) l |= 0x40000000u;
    if (up) l |= 0x80000000u;
    return l;
}

static void post_input(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    MSG m{h, msg, wp, lp, static_cast<DWORD>(now_ms()), {}};
    int x = 0, y = 0;
    backend().cursor_pos(x, y);
    m.pt = POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    state().posted.push_back(m);
}

static WORD modifier_flags(const Event &ev) {
    WORD f = state().buttons;
    if (ev.shift) f |= 0x0004;
    if (ev.ctrl) f |= 0x0008;
    return f;
}

static HWND native_owner(NativeId id) {
    for (HWND h : state().z_order)
        if (Window *w = find_window(h); w && w->native == id) return h;
    return 0;
}

static bool is_wheel(MouseButton b) {
    return b == MouseButton::WheelUp || b == MouseButton::WheelDown ||
           b == MouseButton::WheelLeft || b == MouseButton::WheelRight;
}

// A notch of the wheel goes to the window under the pointer (or the one holding the capture),
// with the pointer's place on the screen, as the later platforms send it; a click activates,
// a turn does not.
static void deliver_wheel(const Event &ev) {
    State &s = state();
    HWND target = s.capture ? s.capture : window_from_point(ev.x, ev.y);
    if (!target || (!s.capture && !IsWindowEnabled(top_level_of(target)))) return;
    bool horizontal = ev.button == MouseButton::WheelLeft || ev.button == MouseButton::WheelRight;
    int16_t delta = (ev.button == MouseButton::WheelUp || ev.button == MouseButton::WheelRight)
                        ? WHEEL_DELTA
                        : static_cast<int16_t>(-WHEEL_DELTA);
    post_input(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, static_cast<WPARAM>(delta),
               MAKELONG(ev.x, ev.y));
}

void deliver_event(const Event &ev) {
    State &s = state();
    switch (ev.kind) {
    case EventKind::Terminate:
        s.terminate = true;
        return;
    case EventKind::CloseRequest:
        if (HWND h = native_owner(ev.window)) post_input(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    case EventKind::Resize:
        // Posted, not sent: the loop that owns the window sees it and decides what a new size
        // means (the module makes its saver window anew).
        if (HWND h = native_owner(ev.window))
            post_input(h, WM_SIZE, 0, MAKELONG(ev.width, ev.height));
        return;
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        HWND target = s.focus ? s.focus : s.active;
        if (!target || !IsWindowEnabled(top_level_of(target))) return;
        bool up = ev.kind == EventKind::KeyUp;
        bool sys = ev.alt || ev.vk == VK_MENU || ev.vk == VK_F10;
        UINT msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
        post_input(target, msg, ev.vk, static_cast<LPARAM>(key_lparam(ev, up)));
        return;
    }
    case EventKind::ButtonDown:
        if (is_wheel(ev.button)) {
            deliver_wheel(ev);
            return;
        }
        [[fallthrough]];
    case EventKind::MouseMove:
    case EventKind::ButtonUp: {
        if (is_wheel(ev.button) && ev.kind != EventKind::MouseMove) return;
        WORD bit = ev.button == MouseButton::Left    ? 0x0001
                   : ev.button == MouseButton::Right ? 0x0002
                                                     : 0x0010;
        if (ev.kind == EventKind::ButtonDown) s.buttons |= bit;
        if (ev.kind == EventKind::ButtonUp) s.buttons &= static_cast<WORD>(~bit);
        HWND target = s.capture ? s.capture : window_from_point(ev.x, ev.y);
        if (!target) return;
        HWND top = top_level_of(target);
        if (!s.capture && !IsWindowEnabled(top)) return;
        UINT msg = WM_MOUSEMOVE;
        if (ev.kind != EventKind::MouseMove) {
            bool down = ev.kind == EventKind::ButtonDown;
            switch (ev.button) {
            case MouseButton::Left:
                msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                break;
            case MouseButton::Right:
                msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                break;
            case MouseButton::Middle:
                msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                break;
            default:
                return;  // the wheel went its own way above
            }
            if (down && top != s.active) SetActiveWindow(top);
        }
        if (!IsWindow(target)) return;
        s.cursor_target = top;
        SendMessage(target, WM_SETCURSOR, target, MAKELONG(1, msg));
        if (!IsWindow(target)) return;
        POINT o = client_origin_on_screen(target);
        post_input(target, msg, modifier_flags(ev), MAKELONG(ev.x - o.x, ev.y - o.y));
        return;
    }
    }
}

static HWND find_paint(HWND h) {
    Window *w = find_window(h);
    if (!w || !w->visible) return 0;
    if (w->needs_paint) return h;
    for (HWND c : w->children)
        if (HWND p = find_paint(c)) return p;
    return 0;
}

static void terminate_all() {
    State &s = state();
    s.terminate = false;
    for (HWND h : std::vector<HWND>(s.z_order))
        if (IsWindow(h)) DestroyWindow(h);
}

// Which messages a fetch takes: those of a window and its descendants (0: every window's, and
// the messages posted to no window), in a range of message numbers (0 and 0: every message).
// The quit is taken whatever the filter says, so a filtered loop still ends.
struct Filter {
    HWND hwnd = 0;
    UINT min = 0, max = 0;
    bool message(UINT msg) const { return (min == 0 && max == 0) || (msg >= min && msg <= max); }
    bool window(HWND h) const { return hwnd == 0 || (h != 0 && in_subtree(hwnd, h)); }
    bool takes(const MSG &m) const { return window(m.hwnd) && message(m.message); }
};

// One fetch. With wait false it never blocks; it returns false when nothing is there.
static bool fetch(MSG &m, bool remove, bool wait, const Filter &f = {}) {
    State &s = state();
    for (;;) {
        if (s.terminate) terminate_all();
        auto it = std::find_if(s.posted.begin(), s.posted.end(),
                               [&](const MSG &p) { return f.takes(p); });
        if (it != s.posted.end()) {
            m = *it;
            if (remove) s.posted.erase(it);
            return true;
        }
        Event ev;
        if (backend().wait_event(ev, now_ms())) {
            deliver_event(ev);
            continue;
        }
        if (s.terminate) continue;
        if (s.quit) {
            m = MSG{0, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0, static_cast<DWORD>(now_ms()),
                    {}};
            if (remove) s.quit = false;
            return true;
        }
        if (f.message(WM_PAINT)) {
            HWND p = f.hwnd ? find_paint(f.hwnd) : 0;
            for (HWND t : s.z_order)
                if (!f.hwnd && !p) p = find_paint(t);
            if (p) {
                m = MSG{p, WM_PAINT, 0, 0, static_cast<DWORD>(now_ms()), {}};
                return true;
            }
        }
        int64_t now = now_ms();
        std::optional<int64_t> next;
        if (f.message(WM_TIMER))
            for (Timer &t : s.timers) {
                if (!f.window(t.hwnd)) continue;  // a timer the filter leaves does not wake it
                if (t.due <= now) {
                    m = MSG{t.hwnd, WM_TIMER, static_cast<WPARAM>(t.id), 0, static_cast<DWORD>(now),
                            {}};
                    if (remove) t.due = now + t.interval;
                    return true;
                }
                next = next ? std::min(*next, t.due) : t.due;
            }
        if (!wait) return false;
        if (backend().wait_event(ev, next)) deliver_event(ev);
    }
}

// The key state follows the key messages as they are taken off the queue.
static void track_keys(const MSG &m) {
    if (m.wParam != VK_SHIFT) return;
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) state().shift_held = true;
    if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) state().shift_held = false;
}

}  // namespace plat::core

using namespace plat;
using namespace plat::core;

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *w = find_window(hWnd);
    if (!w || !w->proc) return 0;
    return w->proc(hWnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !find_window(hWnd)) return FALSE;
    state().posted.push_back(MSG{hWnd, msg, wParam, lParam, static_cast<DWORD>(now_ms()), {}});
    return TRUE;
}

BOOL GetMessage(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    MSG m{};
    fetch(m, true, true, Filter{hWnd, wMsgFilterMin, wMsgFilterMax});
    track_keys(m);
    if (lpMsg) *lpMsg = m;
    return m.message != WM_QUIT;
}

BOOL PeekMessage(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    MSG m{};
    if (!fetch(m, wRemoveMsg & PM_REMOVE, false, Filter{hWnd, wMsgFilterMin, wMsgFilterMax}))
        return FALSE;
    if (wRemoveMsg & PM_REMOVE) track_keys(m);
    if (lpMsg) *lpMsg = m;
    return TRUE;
}

BOOL TranslateMessage(const MSG *m) {
    if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
    BYTE ch = static_cast<BYTE>((static_cast<DWORD>(m->lParam) >> 16) & 0xFF);
    if (static_cast<DWORD>(m->lParam) & kKeyOutside1252) {
        // Here the bits of the character name the slot that holds it.
        char32_t wide = ch ? std::exchange(state().wide_typed[ch], 0) : 0;
        state().posted.push_front(
            MSG{m->hwnd, WM_CHAR_OUTSIDE_1252, 0, static_cast<LPARAM>(wide), m->time, m->pt});
        return TRUE;
    }
    if (!ch) return FALSE;
    UINT msg = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    state().posted.push_front(MSG{m->hwnd, msg, ch, m->lParam, m->time, m->pt});
    return TRUE;
}

LRESULT DispatchMessage(const MSG *m) {
    if (!m || !IsWindow(m->hwnd)) return 0;
    if (m->message == WM_PAINT) {
        Window *w = find_window(m->hwnd);
        if (!w->needs_paint) return 0;
        LRESULT r = SendMessage(m->hwnd, WM_PAINT, 0, 0);
        // A procedure that did not paint must not be asked again and again.
        if (Window *after = find_window(m->hwnd)) after->needs_paint = after->needs_erase = false;
        return r;
    }
    return SendMessage(m->hwnd, m->message, m->wParam, m->lParam);
}

void PostQuitMessage(int16_t nExitCode) {
    state().quit = true;
    state().quit_code = nExitCode;
}

UINT RegisterWindowMessage(LPCSTR lpString) {
    if (!lpString || !*lpString) return 0;
    State &s = state();
    std::string key = upper(lpString);
    auto it = s.registered.find(key);
    if (it != s.registered.end()) return it->second;
    if (s.next_registered == 0) return 0;  // all 16 thousand numbers are taken
    UINT n = s.next_registered++;
    s.registered[key] = n;
    return n;
}

namespace plat {
void request_termination() { state().terminate = true; }
}  // namespace plat
