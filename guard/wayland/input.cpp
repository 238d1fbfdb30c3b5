// The seat for the drawing process: the keyboard's map (the compositor's, else one made from the
// environment's defaults, since the drawer needs one to start), its modifiers and keys (evdev
// codes + 8, as XKB counts), the pointer in memory coordinates, its buttons and the wheel. The
// keyboard and the pointer come and go with the seat's capabilities.
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "guard/wayland/wayland.h"

namespace {

using lockcore::channel::Kind;
using lockcore::channel::Message;

constexpr int kMaxCoord = 32767;
// Upper bound of 1 MiB on the keymap a compositor may hand over; on_keymap refuses a larger size
// before mapping it.
constexpr uint32_t kMaxKeymap = 1u << 20;

// The last modifier state the compositor reported, kept here so that wl_keyboard_send_all can
// repeat it without waiting for a new event.
uint32_t g_depressed = 0, g_latched = 0, g_locked = 0, g_group = 0;


void send_modifiers() {
    Message m;
    m.kind = Kind::Modifiers;
    m.depressed = g_depressed;
    m.latched = g_latched;
    m.locked = g_locked;
    m.group = g_group;
    child_send(m);
}

// The descriptor belongs to this handler whatever becomes of the map, so the close at the end is
// reached on every path, a refused format or size included. The size counts the closing zero, so a
// size of 1 would be an empty text and is refused.
void on_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 1 && size <= kMaxKeymap) {
        void *p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            const char *text = static_cast<const char *>(p);
            // The text ends with its zero; one that does not is not taken.
            if (!text[size - 1] && keymap_keep(text, size)) keymap_send();
            munmap(p, size);
        }
    }
    close(fd);
}

// Focus changes carry nothing the drawer is told, but libwayland aborts on an event whose listener
// member is null, so the empty handlers have to exist.
void on_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void on_leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}

void on_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    // The limit keeps the shifted code within 16 bits: evdev 30 goes out as 38, and 65527, the
    // highest let through, as 65535.
    if (!child_running() || key > 65535 - 8) return;
    Message m;
    m.kind = Kind::Key;
    m.code = key + 8;
    m.down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    child_send(m);
}

void on_modifiers(void *, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched,
                  uint32_t locked, uint32_t group) {
    // Stored before sending, because send_modifiers reads these variables and takes no arguments.
    g_depressed = depressed;
    g_latched = latched;
    g_locked = locked;
    g_group = group;
    send_modifiers();
}

void on_repeat(void *, wl_keyboard *, int32_t, int32_t) {}

// The listeners are filled by name: a newer libwayland adds members for events of versions that
// are never bound here, which stay empty.
wl_keyboard_listener keyboard_listener() {
    wl_keyboard_listener l{};
    l.keymap = on_keymap;
    l.enter = on_enter;
    l.leave = on_leave;
    l.key = on_key;
    l.modifiers = on_modifiers;
    l.repeat_info = on_repeat;
    return l;
}
// libwayland keeps the pointer to a listener and does not copy it, so the listener must outlive
// its proxy; hence an object at namespace scope.
const wl_keyboard_listener kKeyboard = keyboard_listener();

void set_cursor() {
    // Setting a cursor needs the serial of an enter event; a serial of 0 means there is none to
    // use, and the next enter calls this again.
    if (!w.pointer || !w.pointer_serial) return;
    if (w.arrow && w.cursor_surface)
        wl_pointer_set_cursor(w.pointer, w.pointer_serial, w.cursor_surface, 0, 0);
    else
        wl_pointer_set_cursor(w.pointer, w.pointer_serial, nullptr, 0, 0);
}

// Turns a position on one surface into one in the shared frame memory by adding the corner of the
// output's box: with buf_x 1920, an sx of 100.7 is cut to 100 and gives 2020. An unknown or null
// surface leaves the last position standing.
void place(wl_surface *s, wl_fixed_t sx, wl_fixed_t sy) {
    WlOutput *o = output_of_surface(s);
    if (!o) return;
    w.pointer_x = std::clamp(o->buf_x + wl_fixed_to_int(sx), 0, kMaxCoord);
    w.pointer_y = std::clamp(o->buf_y + wl_fixed_to_int(sy), 0, kMaxCoord);
}

void send_motion() {
    // A negative pointer_x means no position has been seen yet; place clamps to 0 and above, so it
    // cannot bring that state back.
    if (!child_running() || w.pointer_x < 0) return;
    Message m;
    m.kind = Kind::Motion;
    m.x = w.pointer_x;
    m.y = w.pointer_y;
    child_send(m);
}

void send_button(uint32_t button, bool down) {
    if (!child_running() || w.pointer_x < 0) return;
    Message m;
    m.kind = Kind::Button;
    m.code = button;
    m.down = down;
    m.x = w.pointer_x;
    m.y = w.pointer_y;
    child_send(m);
}

void on_pointer_enter(void *, wl_pointer *, uint32_t serial, wl_surface *s, wl_fixed_t sx,
                      wl_fixed_t sy) {
    // The surface and serial are stored first, as set_cursor needs the serial. The cursor has to
    // be set on each enter, since the protocol leaves its image undefined until the client does
    // so.
    w.pointer_surface = s;
    w.pointer_serial = serial;
    set_cursor();
    place(s, sx, sy);
    send_motion();
}

void on_pointer_leave(void *, wl_pointer *, uint32_t, wl_surface *) { w.pointer_surface = nullptr; }

void on_motion(void *, wl_pointer *, uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
    // Motion events do not name their surface, so the one remembered from the last enter is used.
    place(w.pointer_surface, sx, sy);
    send_motion();
}

void on_button(void *, wl_pointer *, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    // Evdev button codes become X's numbers 1 to 3; other buttons become 0 and are dropped.
    uint32_t code = button == BTN_LEFT ? 1 : button == BTN_MIDDLE ? 2 : button == BTN_RIGHT ? 3 : 0;
    if (code) send_button(code, state == WL_POINTER_BUTTON_STATE_PRESSED);
}

// A turn of the wheel is a press and release of its button, as X has it.
void on_axis(void *, wl_pointer *, uint32_t, uint32_t axis, wl_fixed_t value) {
    // A value of zero has no direction to choose a button by. Otherwise the sign decides: vertical
    // -10 gives button 4 (up), vertical 10 gives 5 (down), and horizontal scrolling gives 6 or 7.
    if (value == 0) return;
    uint32_t code =
        axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? (value < 0 ? 4 : 5) : (value < 0 ? 6 : 7);
    send_button(code, true);
    send_button(code, false);
}

void on_frame(void *, wl_pointer *) {}
void on_axis_source(void *, wl_pointer *, uint32_t) {}
void on_axis_stop(void *, wl_pointer *, uint32_t, uint32_t) {}
void on_axis_discrete(void *, wl_pointer *, uint32_t, int32_t) {}

wl_pointer_listener pointer_listener() {
    wl_pointer_listener l{};
    l.enter = on_pointer_enter;
    l.leave = on_pointer_leave;
    l.motion = on_motion;
    l.button = on_button;
    l.axis = on_axis;
    l.frame = on_frame;
    l.axis_source = on_axis_source;
    l.axis_stop = on_axis_stop;
    l.axis_discrete = on_axis_discrete;
    return l;
}
const wl_pointer_listener kPointer = pointer_listener();

// The event carries the full current set, so it is compared with the objects held: a repeated set
// changes nothing, and a capability that went has its object given up and its pointer nulled,
// which lets a later return create a new one.
void on_capabilities(void *, wl_seat *seat, uint32_t caps) {
    bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !w.keyboard) {
        w.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w.keyboard, &kKeyboard, nullptr);
    } else if (!keyboard && w.keyboard) {
        // The release request exists only from version 3 on; for an older object the proxy is
        // merely destroyed on the client's side.
        if (wl_keyboard_get_version(w.keyboard) >= 3)
            wl_keyboard_release(w.keyboard);
        else
            wl_keyboard_destroy(w.keyboard);
        w.keyboard = nullptr;
    }
    if (pointer && !w.pointer) {
        w.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w.pointer, &kPointer, nullptr);
    } else if (!pointer && w.pointer) {
        if (wl_pointer_get_version(w.pointer) >= 3)
            wl_pointer_release(w.pointer);
        else
            wl_pointer_destroy(w.pointer);
        w.pointer = nullptr;
        w.pointer_surface = nullptr;
        // The old serial belonged to the pointer that went; zero keeps set_cursor idle until a new
        // pointer enters.
        w.pointer_serial = 0;
    }
}

void on_seat_name(void *, wl_seat *, const char *) {}

wl_seat_listener seat_listener() {
    wl_seat_listener l{};
    l.capabilities = on_capabilities;
    l.name = on_seat_name;
    return l;
}
const wl_seat_listener kSeat = seat_listener();

// A small arrow, black with a white edge, drawn once into a buffer of its own.
void make_arrow() {
    constexpr int kW = 12, kH = 19;
    size_t bytes = kW * kH * 4;
    int fd = memfd_create("sweetsav-arrow", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return;
    }
    auto *px = static_cast<uint32_t *>(p);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The arrow's left edge is upright, its right one falls at 45 degrees to row 12.
            bool inside = y < 16 && x <= y && x <= 11 && !(y >= 12 && x > 16 - y);
            bool edge = inside && (x == 0 || x == y || y == 15 || x == 11 || x == 16 - y);
            px[y * kW + x] = !inside ? 0 : edge ? 0xFFFFFFFF : 0xFF000000;
        }
    munmap(p, bytes);
    // The pool works from the descriptor, so the mapping above could go already. The buffer in
    // turn keeps the memory alive after the pool is destroyed.
    wl_shm_pool *pool = wl_shm_create_pool(w.shm, fd, static_cast<int32_t>(bytes));
    w.cursor_buffer = wl_shm_pool_create_buffer(pool, 0, kW, kH, kW * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    w.cursor_surface = wl_compositor_create_surface(w.compositor);
    wl_surface_attach(w.cursor_surface, w.cursor_buffer, 0, 0);
    wl_surface_damage_buffer(w.cursor_surface, 0, 0, kW, kH);
    wl_surface_commit(w.cursor_surface);
}

}  // namespace

void seat_bind(uint32_t name, uint32_t version) {
    // Version 5 is the highest whose pointer and keyboard events the listeners here fill in; a
    // higher one could bring an event with a null handler.
    w.seat = static_cast<wl_seat *>(
        wl_registry_bind(w.registry, name, &wl_seat_interface, std::min(version, 5u)));
    wl_seat_add_listener(w.seat, &kSeat, nullptr);
}

// The keymap the drawer starts with while the seat has no keyboard: XKB's defaults, or the
// layout the environment names (XKB_DEFAULT_LAYOUT and its kin).
void keymap_default() {
    // A keymap already held wins, so the default never replaces one from the compositor.
    if (g.keymap_fd >= 0) return;
    xkb_context *ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!ctx) return;
    xkb_keymap *map = xkb_keymap_new_from_names(ctx, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (map) {
        char *text = xkb_keymap_get_as_string(map, XKB_KEYMAP_FORMAT_TEXT_V1);
        // The length includes the closing zero, matching the size that on_keymap passes.
        if (text) keymap_keep(text, std::strlen(text) + 1);
        std::free(text);
        xkb_keymap_unref(map);
    }
    xkb_context_unref(ctx);
}

void seat_destroy() {
    // Reporting no capabilities gives up the keyboard and pointer by the usual path, before the
    // cursor's surface and the seat go.
    if (w.seat) on_capabilities(nullptr, w.seat, 0);
    if (w.cursor_surface) wl_surface_destroy(w.cursor_surface);
    if (w.cursor_buffer) wl_buffer_destroy(w.cursor_buffer);
    w.cursor_surface = nullptr;
    w.cursor_buffer = nullptr;
    if (w.seat) {
        if (wl_seat_get_version(w.seat) >= 5)
            wl_seat_release(w.seat);
        else
            wl_seat_destroy(w.seat);
    }
    w.seat = nullptr;
}

void wl_keyboard_send_all() {
    // The keymap goes first because the modifier masks and the group only have meaning against it.
    keymap_send();
    send_modifiers();
}

void wl_pointer_shown(bool shown) {
    if (shown && !w.cursor_surface && w.compositor && w.shm) make_arrow();
    // Remembered even when no pointer is present, so that the next enter shows or hides the arrow
    // accordingly.
    w.arrow = shown;
    set_cursor();
}
