// The one small interface between the stand-in and a display: X11 for real, headless for tests.
// A backend owns native windows with client-side pixels, turns its input into Events, and waits.
#pragma once
#include <cairo.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using NativeId = uint32_t;  // 0 is no window

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// What a native window is for decides how the display treats it.
enum class NativeRole {
    Saver,       // covers the whole screen above everything; starts on the screen's image
    SaverPopup,  // a dialog owned by the saver: above it, placed by the program, no window manager
    Dialog,      // an ordinary top-level window that the window manager decorates
};

// A window's icon for the display to show: rows top to bottom, 0xAARRGGBB, not premultiplied.
struct NativeIcon {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

struct NativeDesc {
    NativeRole role = NativeRole::Dialog;
    // Holds its owner's input until it ends (a message box): a window manager keeps it over its
    // owner. Only a Dialog's counts.
    bool modal = false;
    Rect rect;  // screen position and size of the pixels the program draws
    std::string title;
    std::string class_name;  // the program's window class: the display's class of the window
    NativeId transient_for = 0;
    bool visible = false;
    std::optional<NativeIcon> icon;  // none: the display shows its own
};

// Resize: the display changed a native window's size (a window of another program that the saver
// draws into); the core tells its window with WM_SIZE.
enum class EventKind {
    KeyDown,
    KeyUp,
    MouseMove,
    ButtonDown,
    ButtonUp,
    CloseRequest,
    Terminate,
    Resize
};
// The wheel's notches come as presses of their own buttons, with no release.
enum class MouseButton { Left, Middle, Right, WheelUp, WheelDown, WheelLeft, WheelRight };

struct Event {
    EventKind kind = EventKind::MouseMove;
    NativeId window = 0;  // the native window the event belongs to, 0 when unknown
    int x = 0, y = 0;     // pointer position in screen coordinates
    uint16_t vk = 0;      // virtual-key code of a key event
    uint8_t ch = 0;       // the code page 1252 character the key types, 0 for none
    // The key typed a character that code page 1252 cannot hold (ch is then 0): an edit field
    // refuses it aloud instead of dropping it unseen. Input method results come the same way.
    bool outside_1252 = false;
    // With outside_1252, the character itself when the display knows it (UTF-32), else 0: a
    // field that takes any character (a login password's) takes it instead of refusing it.
    char32_t wide = 0;
    bool shift = false, ctrl = false, alt = false;
    bool repeat = false;
    MouseButton button = MouseButton::Left;
    int width = 0, height = 0;  // Resize: the window's new size
};

// The pointer's shape over a native window: none (the saver), the arrow, or the I-beam of a
// place where text is typed.
enum class PointerShape { Hidden, Arrow, IBeam };

// What a backend has sent its display, for the benchmarks.
struct PresentStats {
    bool shm = false;          // pixels travel through shared memory
    int64_t puts = 0;          // image requests sent
    int64_t pixel_bytes = 0;   // bytes of pixels the server copied, through the socket or memory
    int64_t socket_bytes = 0;  // of those, the bytes that went through the socket
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::string_view name() const = 0;

    // The screen: its size in pixels and its vertical resolution in dots per inch.
    virtual int screen_width() = 0;
    virtual int screen_height() = 0;
    virtual int dpi_y() = 0;
    // The monitors, in screen coordinates; one covering the whole screen unless told otherwise.
    virtual std::vector<Rect> monitors() { return {Rect{0, 0, screen_width(), screen_height()}}; }

    // Native windows. create_window returns 0 on failure. decorates() tells whether the
    // display draws the frame and caption of such a window itself (a window manager does).
    virtual NativeId create_window(const NativeDesc &desc) = 0;
    virtual void destroy_window(NativeId id) = 0;
    virtual bool decorates(NativeRole role) = 0;
    virtual void move_window(NativeId id, const Rect &rect) = 0;  // pixels are kept where they fit
    virtual void set_title(NativeId id, std::string_view title) = 0;
    virtual void show_window(NativeId id, bool visible) = 0;
    virtual void focus_window(NativeId id) = 0;
    // The window's pixels (CAIRO_FORMAT_RGB24), the truth for all drawing; never null for a live id.
    virtual cairo_surface_t *surface(NativeId id) = 0;
    // Sends the changed rectangle (window coordinates) of a window's pixels to the display.
    virtual void present(NativeId id, const Rect &changed) = 0;

    // Input. Waits until an event arrives or the clock reaches deadline_ms (no deadline: wait
    // for input alone); false when it timed out. A headless backend on the virtual clock
    // advances the clock to the deadline instead of sleeping.
    virtual bool wait_event(Event &out, std::optional<int64_t> deadline_ms) = 0;
    virtual void cursor_pos(int &x, int &y) = 0;
    virtual void set_cursor_pos(int x, int y) = 0;  // kept on the screen's edge when outside
    virtual void set_cursor_hidden(NativeId id, bool hidden) = 0;
    // The pointer's shape over the window; a display that has no shapes only shows or hides it.
    virtual void set_cursor_shape(NativeId id, PointerShape shape) {
        set_cursor_hidden(id, shape == PointerShape::Hidden);
    }
    // The warning sound, as when a field refuses what was typed.
    virtual void beep() {}
    // What present() has cost so far; absent for a display that does not count it.
    virtual std::optional<PresentStats> present_stats() { return std::nullopt; }
};

// Adds a changed rectangle to a list of them. Two are merged only when their bounding box adds
// little to the two (a quarter of the smaller one), so a ring of strokes (a wipe outline, 72
// segments) stays a ring of small rectangles instead of one the size of the screen; past
// max_parts all become one.
void add_damage_part(std::vector<Rect> &parts, Rect r, size_t max_parts = 256);

// The current session's backend (platform/session/session.h); set once at start-up, or per
// test in the test's own session.
Backend &backend();
bool has_backend();
void set_backend(std::unique_ptr<Backend> b);

// The current session's clock (plat::Clock): real monotonic milliseconds, or a virtual clock
// that only moves when told to, and the calendar time.
int64_t now_ms();
void set_calendar_time(std::optional<int32_t> seconds);  // nullopt: the real time
int32_t calendar_time();
// For compatibility only: the stand-in itself calls session().clock() for these.
void use_virtual_clock(int64_t start_ms = 0);
bool virtual_clock();
void advance_virtual_clock_to(int64_t ms);

}  // namespace plat
