// Internal to the stand-in: the window table that the core, the drawing layer and the dialog
// manager share, and their helpers. The program never includes this; it sees only handles. What
// the runner, the benchmarks and the tests may use is in platform/core/runtime.h.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_CORE
#error "a lower layer of the stand-in includes the window core"
#endif
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/core/runtime.h"
#include "platform/core/user.h"

namespace plat {

// Per-window state that a control class or the dialog manager keeps (edit text, check state...).
// Each kind is told by a tag of its own, so the layer that owns it finds it without knowing the
// others: derive as `struct EditState : ExtraOf<EditState>` and read it with extra_of<EditState>.
struct WindowExtra {
    explicit WindowExtra(const void *kind) : kind(kind) {}
    virtual ~WindowExtra() = default;
    const void *const kind;
};
template <class T>
const void *extra_kind() {
    static const char tag = 0;  // one address per kind, shared by every file that names it
    return &tag;
}
template <class T>
struct ExtraOf : WindowExtra {
    ExtraOf() : WindowExtra(extra_kind<T>()) {}
};

struct Window {
    HWND hwnd = 0;
    std::string class_name;
    UINT class_style = 0;
    WNDPROC proc = nullptr;
    HICON class_icon = 0;
    HCURSOR class_cursor = 0;
    DWORD style = 0, exstyle = 0;
    HWND parent = 0;  // child windows only
    HWND owner = 0;   // top-level windows only
    HINSTANCE instance = 0;
    uint16_t id = 0;  // a child's control id
    RECT rect{};      // top-level: screen coordinates; child: parent's client coordinates
    RECT insets{};    // non-client frame and caption, inside rect
    std::string text;
    bool visible = false;
    bool needs_paint = false, needs_erase = false;
    bool destroying = false;
    // Clicks pass through it to what lies below (a group box's frame); its control class says so.
    bool pointer_through = false;
    NativeId native = 0;            // top-level windows only
    bool frame_by_display = false;  // the display draws this window's frame and caption
    std::vector<HWND> children;     // creation order, which is also the Tab order
    std::unique_ptr<WindowExtra> extra;
    LONG user_data = 0;
};

Window *find_window(HWND hwnd);  // null for 0, a dead or unknown handle
HWND top_level_of(HWND hwnd);
// The state of kind T that a window keeps; null for a dead window or one with another kind.
template <class T>
T *extra_of(HWND hwnd) {
    Window *w = find_window(hwnd);
    if (!w || !w->extra || w->extra->kind != extra_kind<T>()) return nullptr;
    return static_cast<T *>(w->extra.get());
}
// Where the window's client area lies in its top-level's native pixels, and the part of it
// that is visible through its parents. False when the window has no pixels (hidden, dead).
bool client_in_native(HWND hwnd, NativeId &native, int &origin_x, int &origin_y, Rect &clip);
// Screen coordinates of a window's client origin.
POINT client_origin_on_screen(HWND hwnd);
HWND window_from_point(int screen_x, int screen_y);  // deepest visible child under the point
// The monitor on which a window owned by `owner` is placed: the owner's (the one it overlaps
// most), or the pointer's when there is no owner or it spans several monitors.
Rect placement_monitor(HWND owner);

// The non-client frame: how big it is for a style, and how it is drawn when the program draws it.
// The dialog manager replaces these; the default is no frame at all.
struct NonClientHooks {
    RECT (*insets)(const Window &w) = nullptr;
    void (*paint)(Window &w) = nullptr;
};
void set_nonclient_hooks(NonClientHooks hooks);
void paint_nonclient(HWND hwnd);

// A control that takes the focus says so, and the dialog manager (which installs the observer)
// moves the default button's frame after it and remembers where the focus was.
void set_focus_observer(void (*observer)(HWND control));
void control_focused(HWND control);

// The default painting of DefWindowProc (WM_PAINT, and WM_ERASEBKGND with the class brush),
// which needs the drawing layer: it installs these when it is linked in, so the core needs
// nothing above it. Without them a window asking for paint is only validated.
struct DefaultPaint {
    void (*paint)(HWND hwnd) = nullptr;
    BOOL (*erase)(HWND hwnd, HDC dc, HBRUSH brush) = nullptr;
};
void set_default_paint(DefaultPaint paint);

// Whether Shift is held, as the key messages taken off the queue tell it (what GetKeyState
// tells on the historic platform); a new session lets it go.
bool shift_down();
void reset_key_state();  // for compatibility: lets it go in the current session

// Mouse capture, so a pressed button keeps talking to the control it went down on.
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

// What TranslateMessage sends, in place of WM_CHAR, for a key that typed a character code page
// 1252 cannot hold, with that character (UTF-32) in lParam, 0 when the display did not say; the
// key message says so with a bit of its lParam that the system leaves unused, and names the
// character by a slot of the core's in the bits that would hold a code page 1252 one. An edit
// field refuses it aloud unless it takes any character; every other window lets it pass.
enum : UINT { WM_CHAR_OUTSIDE_1252 = 0x0109 };

// The stand-in's own extended style, in a bit the system leaves unused: a message box, which the
// display is told is modal for its owner.
constexpr DWORD kExStyleModalBox = 0x40000000u;
constexpr DWORD kKeyOutside1252 = 0x02000000u;

// Overwrites a text's bytes before it is given up (a password field's text, for one).
void wipe_text(std::string &s);

// Classes that the stand-in provides itself (controls, dialogs); registering again replaces.
void register_system_class(const WNDCLASS &wc);

}  // namespace plat
