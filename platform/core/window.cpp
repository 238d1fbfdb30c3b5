// Window classes and windows: creation, destruction, geometry, text, enabling and showing.
// Top-level windows own a native window of the backend; children draw into their top-level's pixels.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/core/core_internal.h"
#include "platform/resource/resource.h"
#include "platform/session/session.h"

namespace plat::core {

// The state belongs to the current session and is looked up on each call. reset_core replaces its
// contents in place, so a reference taken here still names the live state after a reset.
State &state() { return session().state<State>(); }

// Class names are keyed through this, so "Edit" and "EDIT" name the same class. The cast to
// unsigned char matters because toupper is undefined for negative values, which a plain char above
// 127 may be.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Climbs from hwnd by parent links, so a window lies in its own subtree. Owners are not followed:
// a popup is outside its owner's subtree. A zero or unknown hwnd gives false.
bool in_subtree(HWND root, HWND hwnd) {
    for (Window *w = find_window(hwnd); w; w = find_window(w->parent))
        if (w->hwnd == root) return true;
    return false;
}

// When the counter wraps to 0 it starts again at 0x20, and a handle still in the table is passed
// over, so a long-lived window never shares its number with a new one.
static HWND new_handle() {
    State &s = state();
    for (;;) {
        HWND h = s.next_handle++;
        if (s.next_handle == 0) s.next_handle = 0x20;
        if (h != 0 && !s.windows.count(h)) return h;
    }
}

// Zero insets make the client area the whole window. frame_by_display must be settled before this
// runs, as CreateWindowEx does.
static RECT compute_insets(const Window &w) {
    if ((w.style & WS_CHILD) || w.frame_by_display || !state().nonclient.insets)
        return RECT{0, 0, 0, 0};
    return state().nonclient.insets(w);
}

// DefWindowProc's painting, from the drawing layer; constant-initialised, so the drawing layer
// may install it while the program starts.
constinit DefaultPaint g_default_paint{};

// The saver's window is the top-most one without a caption: the one place that tells it.
static bool is_saver_window(const Window &w) {
    return (w.exstyle & WS_EX_TOPMOST) && !(w.style & WS_CAPTION);
}

// The whole owner chain is climbed, so a dialog opened from another dialog above the saver still
// counts as a saver popup. The owner must be set before the role is asked for.
static NativeRole role_for(const Window &w) {
    if (is_saver_window(w)) return NativeRole::Saver;
    for (Window *o = find_window(w.owner); o; o = find_window(o->owner))
        if (is_saver_window(*o)) return NativeRole::SaverPopup;
    return NativeRole::Dialog;
}

// What the display shows for the window: its class's icon, else the program's own.
static std::optional<resource::IconImage> icon_for(const Window &w) {
    if (auto img = resource::icon_image_of(w.class_icon)) return img;
    return resource::program_icon();
}

// Turns edges into origin and size: left 10 and right 110 become x 10 and w 100.
static Rect to_rect(const RECT &r) {
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace plat::core

namespace plat {

using namespace core;

// Also finds a window that is being destroyed, which IsWindow does not. The table owns the object,
// so the pointer dies with the entry; after any SendMessage that might destroy the window, look it
// up again.
Window *find_window(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto &ws = state().windows;
    auto it = ws.find(hwnd);
    return it == ws.end() ? nullptr : it->second.get();
}

// Follows parents, not owners, so an owned dialog is its own top level. A child whose parent is no
// longer in the table stands for itself, and an unknown handle gives 0.
HWND top_level_of(HWND hwnd) {
    Window *w = find_window(hwnd);
    while (w && (w->style & WS_CHILD) && find_window(w->parent)) w = find_window(w->parent);
    return w ? w->hwnd : 0;
}

std::vector<HWND> top_level_windows() { return state().z_order; }
NativeId native_window(HWND hwnd) {
    Window *w = find_window(hwnd);
    return w && !(w->style & WS_CHILD) ? w->native : 0;
}
std::size_t live_window_count() { return state().windows.size(); }

// Finds where a window's client area lies in the pixels of its native window, recursing up to the
// top level and adding offsets on the way back. With top-level insets of 4 and 20, a child at 10,5
// starts at 14,25. On false the outputs are left untouched, since every check comes before the
// first write.
bool client_in_native(HWND hwnd, NativeId &native, int &ox, int &oy, Rect &clip) {
    Window *w = find_window(hwnd);
    if (!w || w->destroying) return false;
    if (!(w->style & WS_CHILD)) {
        if (!w->native) return false;
        native = w->native;
        int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
        ox = w->insets.left;
        oy = w->insets.top;
        clip = Rect{ox, oy, ww - w->insets.left - w->insets.right,
                    wh - w->insets.top - w->insets.bottom};
        return true;
    }
    if (!client_in_native(w->parent, native, ox, oy, clip)) return false;
    ox += w->rect.left;
    oy += w->rect.top;
    // The clip shrinks to what all ancestors leave visible. A child wholly outside gets an empty
    // clip, not a negative one: with a clip from 0 to 100 and a child at 120, x1 - x0 is -20 and
    // the width becomes 0.
    int x0 = std::max(clip.x, ox), y0 = std::max(clip.y, oy);
    int x1 = std::min(clip.x + clip.w, ox + (w->rect.right - w->rect.left));
    int y1 = std::min(clip.y + clip.h, oy + (w->rect.bottom - w->rect.top));
    clip = Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    return true;
}

// A child's rect is relative to its parent's client area, a top-level's to the screen, so the sum
// runs up to the first top-level window. A top level at 100,50 with insets 4 and 20 puts a child
// at 10,5 on 114,75. An unknown handle gives 0,0.
POINT client_origin_on_screen(HWND hwnd) {
    int x = 0, y = 0;
    for (Window *w = find_window(hwnd); w;
         w = (w->style & WS_CHILD) ? find_window(w->parent) : nullptr) {
        x += w->rect.left + w->insets.left;
        y += w->rect.top + w->insets.top;
        if (!(w->style & WS_CHILD)) break;
    }
    return POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

// The right and bottom edges lie outside, so two windows side by side never both claim a pixel.
static bool contains(const RECT &r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// z_order runs bottom to top, so the reverse walk meets the uppermost window first. A disabled
// top-level window is still returned; deliver_event checks for that itself.
HWND window_from_point(int sx, int sy) {
    const auto &z = state().z_order;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        Window *w = find_window(*it);
        if (!w || !w->visible || !contains(w->rect, sx, sy)) continue;
        // Descend into the children: later siblings lie above earlier ones; a group box
        // lets clicks through to what it frames.
        for (bool descended = true; descended;) {
            descended = false;
            // Worked out anew at each level, because the next children's rects are relative to the
            // window just entered.
            POINT o = client_origin_on_screen(w->hwnd);
            for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) {
                Window *cw = find_window(*c);
                if (!cw || !cw->visible) continue;
                if (cw->pointer_through) continue;
                if (contains(cw->rect, sx - o.x, sy - o.y)) {
                    // A disabled child neither takes the point nor lets it through to siblings
                    // below; its parent gets it.
                    if (cw->style & WS_DISABLED) return w->hwnd;
                    w = cw;
                    descended = true;
                    break;
                }
            }
        }
        return w->hwnd;
    }
    return 0;
}

// explicit_bzero is used because a plain memset just before clear() could be optimised away. It
// must come first: after clear() the size is 0 and nothing would be overwritten.
void wipe_text(std::string &s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

void set_nonclient_hooks(NonClientHooks hooks) { state().nonclient = hooks; }

void paint_nonclient(HWND hwnd) {
    Window *w = find_window(hwnd);
    if (!w || (w->style & WS_CHILD) || w->frame_by_display || !state().nonclient.paint) return;
    state().nonclient.paint(*w);
}

// Returns the previous holder so that a caller can put it back. While a capture is set,
// deliver_event sends pointer events there instead of to the window under the pointer;
// DestroyWindow drops it when the holder goes.
HWND SetCapture(HWND hwnd) {
    HWND old = state().capture;
    state().capture = hwnd;
    return old;
}
void ReleaseCapture() { state().capture = 0; }
HWND GetCapture() { return state().capture; }

void set_focus_observer(void (*observer)(HWND)) { state().focus_observer = observer; }

void control_focused(HWND control) {
    if (state().focus_observer) state().focus_observer(control);
}

// Kept in a global, not in the session's state, so neither reset_core nor a new session removes
// the painter.
void set_default_paint(DefaultPaint paint) { g_default_paint = paint; }

// Tells the shift key as of the last key message taken off the queue, not as the keyboard stands
// now, so it agrees with the message being handled.
bool shift_down() { return state().shift_held; }
void reset_key_state() { state().shift_held = false; }

// No window procedure runs here: the windows vanish without WM_DESTROY. A session without a state
// has nothing to reset.
void reset_core() {
    Session &session = plat::session();
    State *s = session.find_state<State>();
    if (!s) return;
    // The backend stays, so the natives go by hand; a session's end lets the backend take them.
    for (auto &[h, w] : s->windows)
        if (w->native && session.has_backend()) session.backend().destroy_window(w->native);
    // What the layers above installed stays, as their code does. In place, so that a reference
    // to the state held up the stack names the fresh one.
    NonClientHooks keep = s->nonclient;
    void (*observer)(HWND) = s->focus_observer;
    *s = State{};
    s->nonclient = keep;
    s->focus_observer = observer;
}

}  // namespace plat

using namespace plat;
using namespace plat::core;

// Refuses a second class of the same name, whatever its case. The key is in upper case, while
// class_names keeps the spelling given, which the windows then carry.
BOOL RegisterClass(const WNDCLASS *wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return FALSE;
    // Taken after the argument check, so a call that would fail anyway does not use up an injected
    // fault.
    if (take_fault(Fault::RegisterClass)) return FALSE;
    std::string key = upper(wc->lpszClassName);
    if (state().classes.count(key)) return FALSE;
    state().classes[key] = *wc;
    state().class_names[key] = wc->lpszClassName;
    return TRUE;
}

namespace plat {
// Classes that the stand-in itself provides (controls, dialogs) register through here.
void register_system_class(const WNDCLASS &wc) {
    // Unlike RegisterClass this replaces an existing entry, so registering again does no harm.
    // Nothing is checked: the name must not be null.
    std::string key = upper(wc.lpszClassName);
    state().classes[key] = wc;
    state().class_names[key] = wc.lpszClassName;
}
}  // namespace plat

// Builds the window, gives a top-level one its native window, enters it in the table, sends
// WM_CREATE and only then shows it. Any failure returns 0.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                    int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, HWND hWndParent,
                    HMENU hMenu, HINSTANCE hInstance, LPARAM lpParam) {
    if (!lpClassName) return 0;
    auto cls = state().classes.find(upper(lpClassName));
    if (cls == state().classes.end()) return 0;
    if (take_fault(Fault::CreateWindow)) return 0;
    bool child = dwStyle & WS_CHILD;
    // A child cannot exist without its parent; a top-level window with an unknown parent merely
    // has no owner.
    if (child && !find_window(hWndParent)) return 0;

    auto owned = std::make_unique<Window>();
    Window &w = *owned;
    w.hwnd = new_handle();
    w.class_name = state().class_names[cls->first];
    w.class_style = cls->second.style;
    w.proc = cls->second.lpfnWndProc;
    w.class_icon = cls->second.hIcon;
    w.class_cursor = cls->second.hCursor;
    w.style = dwStyle;
    w.exstyle = dwExStyle;
    w.instance = hInstance;
    w.text = lpWindowName ? lpWindowName : "";
    w.rect = RECT{x, y, static_cast<int16_t>(x + nWidth), static_cast<int16_t>(y + nHeight)};
    w.visible = dwStyle & WS_VISIBLE;
    if (child) {
        w.parent = hWndParent;
        // For a child the menu argument carries its control number, which GetWindowWord returns
        // for GWW_ID.
        w.id = hMenu;
    } else {
        // Naming a control as the owner makes its top-level window the owner, so owner links join
        // top-level windows only.
        w.owner = top_level_of(hWndParent);
    }
    HWND h = w.hwnd;

    if (!child) {
        NativeDesc desc;
        // The order counts: the role decides whether the display draws the frame, and that decides
        // the insets.
        desc.role = role_for(w);
        w.frame_by_display = (w.style & WS_CAPTION) && backend().decorates(desc.role);
        w.insets = compute_insets(w);
        desc.rect = to_rect(w.rect);
        desc.title = w.text;
        desc.class_name = w.class_name;
        Window *o = find_window(w.owner);
        desc.transient_for = o ? o->native : 0;
        desc.modal = (w.exstyle & kExStyleModalBox) != 0;
        // Made hidden, so that nothing appears before WM_CREATE has been handled; ShowWindow
        // reveals it below.
        desc.visible = false;
        if (auto img = icon_for(w)) desc.icon = NativeIcon{img->width, img->height, img->argb};
        w.native = backend().create_window(desc);
        // The window is not in the table yet, so returning drops it and no message is sent.
        if (!w.native) return 0;
    }
    // Must precede WM_CREATE, since SendMessage finds the procedure through the table.
    state().windows[h] = std::move(owned);
    if (child) {
        find_window(hWndParent)->children.push_back(h);
    } else {
        state().z_order.push_back(h);
    }

    if (SendMessage(h, WM_CREATE, 0, lpParam) == -1) {
        DestroyWindow(h);
        return 0;
    }
    // The procedure may have destroyed its own window during WM_CREATE, so the earlier reference w
    // is not used again.
    Window *live = find_window(h);
    if (!live) return 0;
    if (live->visible) {
        // ShowWindow returns early when the state already matches. Clearing the flag makes this a
        // real change, so the native window is shown and the activation happens.
        live->visible = false;
        ShowWindow(h, SW_SHOWNORMAL);
    }
    return h;
}

BOOL DestroyWindow(HWND hWnd) {
    Window *w = find_window(hWnd);
    if (!w || w->destroying) return FALSE;
    // From here IsWindow says no and a nested DestroyWindow returns at once, but find_window still
    // finds the window, so it can receive its last messages.
    w->destroying = true;
    State &s = state();
    // Owned windows go first, as the historic platform did.
    for (HWND t : std::vector<HWND>(s.z_order)) {
        Window *tw = find_window(t);
        if (tw && tw->owner == hWnd) DestroyWindow(t);
    }
    if (!(w->style & WS_CHILD) && s.active == hWnd) pass_activation(hWnd);
    std::erase(s.activated, hWnd);
    if (s.focus && in_subtree(hWnd, s.focus)) {
        // Cleared before SetFocus, which then sees no old holder and sends no WM_KILLFOCUS into
        // the part being destroyed.
        s.focus = 0;
        // A control that goes with the focus leaves it to its parent, so the keys still have
        // somewhere to go (a dialog passes it on to its first tab stop).
        Window *p = find_window(w->parent);
        if ((w->style & WS_CHILD) && p && !p->destroying && top_level_of(p->hwnd) == s.active)
            SetFocus(p->hwnd);
    }
    if (s.capture && in_subtree(hWnd, s.capture)) s.capture = 0;
    // The window hears of its end while its children still exist, so its procedure can read them
    // one last time.
    SendMessage(hWnd, WM_DESTROY, 0, 0);
    w = find_window(hWnd);
    // Walks a copy, because each child erases itself from the parent's list as it goes.
    for (HWND c : std::vector<HWND>(w->children)) DestroyWindow(c);
    destroy_timers_of(hWnd);
    if (w->native) backend().destroy_window(w->native);
    if (Window *p = find_window(w->parent)) std::erase(p->children, hWnd);
    std::erase(s.z_order, hWnd);
    if (s.cursor_target == hWnd) s.cursor_target = 0;
    // The text may be something typed into a field, so it is overwritten before its memory is
    // freed.
    wipe_text(w->text);
    s.windows.erase(hWnd);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    Window *w = find_window(hWnd);
    return w && !w->destroying;
}

// The fallback for messages a procedure does not handle. Several cases send or post further
// messages, so closing runs WM_SYSCOMMAND, WM_CLOSE, DestroyWindow, and a procedure may step in at
// each message.
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *w = find_window(hWnd);
    if (!w) return 0;
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_PAINT:
        if (g_default_paint.paint)
            g_default_paint.paint(hWnd);
        else
            ValidateRect(hWnd, nullptr);
        return 0;
    case WM_ERASEBKGND: {
        auto cls = state().classes.find(upper(w->class_name));
        if (cls == state().classes.end() || !cls->second.hbrBackground || !g_default_paint.erase)
            return 0;
        return g_default_paint.erase(hWnd, static_cast<HDC>(wParam), cls->second.hbrBackground);
    }
    case WM_SETCURSOR:
        // The parent is asked first, and its own default asks the next one up, so the outermost
        // window has the first say.
        if ((w->style & WS_CHILD) && w->parent &&
            SendMessage(w->parent, WM_SETCURSOR, wParam, lParam))
            return 1;
        // The pointer is over one of this window's children: the child's class decides (an
        // edit field's I-beam), unless a parent above decided already.
        if (static_cast<HWND>(wParam) != hWnd && wParam != 0) return 0;
        SetCursor(w->class_cursor);
        return 1;
    case WM_NCACTIVATE:
        paint_nonclient(hWnd);
        // Non-zero agrees to the change; SetActiveWindow takes 0 from the old window as a refusal.
        return 1;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // A control that does not scroll hands the turn to its parent.
        if ((w->style & WS_CHILD) && w->parent) return SendMessage(w->parent, msg, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        // An activated window takes the focus unless something inside it has it already.
        // SetActiveWindow has set the active window by now, so SetFocus does not activate again.
        if (wParam && !(state().focus && in_subtree(hWnd, state().focus))) SetFocus(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) SendMessage(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // deliver_event makes F4 a WM_SYSKEYDOWN only with Alt held. The close is posted, so the
        // key message is finished before the window goes.
        if (wParam == VK_F4) {
            if (!(w->style & WS_CHILD))
                PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                PostMessage(top_level_of(hWnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    default:
        return 0;
    }
}

void GetClientRect(HWND hWnd, RECT *r) {
    Window *w = find_window(hWnd);
    if (!r) return;
    if (!w) {
        *r = RECT{0, 0, 0, 0};
        return;
    }
    // The size without the frame, never below 0: a 200 by 120 window with insets of 4 left, right
    // and below and 20 above gives 192 by 96.
    int ww = w->rect.right - w->rect.left - w->insets.left - w->insets.right;
    int wh = w->rect.bottom - w->rect.top - w->insets.top - w->insets.bottom;
    *r = RECT{0, 0, static_cast<int16_t>(std::max(0, ww)), static_cast<int16_t>(std::max(0, wh))};
}

void GetWindowRect(HWND hWnd, RECT *r) {
    Window *w = find_window(hWnd);
    if (!r) return;
    if (!w) {
        *r = RECT{0, 0, 0, 0};
        return;
    }
    *r = w->rect;
    // A child's stored rect is relative to its parent's client area: with that origin at x 104,
    // left 10 and right 60 become 114 and 164.
    if (w->style & WS_CHILD) {
        POINT o = client_origin_on_screen(w->parent);
        r->left += o.x;
        r->right += o.x;
        r->top += o.y;
        r->bottom += o.y;
    }
}

// A top-level window centred on the whole screen is centred on its owner's monitor instead (or
// the pointer's, without an owner), so that it never straddles two; with one nothing changes.
static void centre_on_its_monitor(const Window &w, int16_t &x, int16_t &y, int width, int height) {
    int sw = backend().screen_width(), sh = backend().screen_height();
    // One pixel of slack allows for halving odd sizes. On two monitors of 1920 by 1080 side by
    // side, a 400 by 300 window at 1720,390 is centred on 1920,540 and qualifies; if its monitor
    // is the right one, x becomes 1920 + (1920 - 400) / 2 = 2680 and y stays 390.
    if (std::abs(x + width / 2 - sw / 2) > 1 || std::abs(y + height / 2 - sh / 2) > 1) return;
    Rect m = placement_monitor(w.owner);
    if (m.x == 0 && m.y == 0 && m.w == sw && m.h == sh) return;
    x = static_cast<int16_t>(m.x + (m.w - width) / 2);
    y = static_cast<int16_t>(m.y + (m.h - height) / 2);
}

void MoveWindow(HWND hWnd, int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, BOOL bRepaint) {
    Window *w = find_window(hWnd);
    if (!w) return;
    // Changes x and y in place, so the rect, the native window and WM_MOVE below all carry the
    // adjusted position.
    if (!(w->style & WS_CHILD)) centre_on_its_monitor(*w, x, y, nWidth, nHeight);
    w->rect = RECT{x, y, static_cast<int16_t>(x + nWidth), static_cast<int16_t>(y + nHeight)};
    if (w->native) backend().move_window(w->native, to_rect(w->rect));
    SendMessage(hWnd, WM_MOVE, 0, MAKELONG(x, y));
    SendMessage(hWnd, WM_SIZE, 0, MAKELONG(nWidth, nHeight));
    if (bRepaint) InvalidateRect(hWnd, nullptr, TRUE);
}

// Returns whether the window was visible before, not whether the call succeeded. Without a change
// no message is sent.
BOOL ShowWindow(HWND hWnd, int16_t nCmdShow) {
    Window *w = find_window(hWnd);
    if (!w) return FALSE;
    bool was = w->visible;
    bool show = nCmdShow != SW_HIDE;
    if (was == show) return was;
    SendMessage(hWnd, WM_SHOWWINDOW, show, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window.
    w = find_window(hWnd);
    if (!w) return was;
    w->visible = show;
    if (w->native) backend().show_window(w->native, show);
    if (show) {
        if (!(w->style & WS_CHILD)) paint_nonclient(hWnd);
        InvalidateRect(hWnd, nullptr, TRUE);
        if (!(w->style & WS_CHILD)) {
            SetActiveWindow(hWnd);
            // A window that appears under the pointer hears of the pointer at once.
            if (is_saver_window(*w)) {
                // The pointer hides at once, not only once it first moves.
                state().cursor_target = hWnd;
                SendMessage(hWnd, WM_SETCURSOR, hWnd, MAKELONG(1, WM_MOUSEMOVE));
                if (!IsWindow(hWnd)) return was;
                POINT p;
                GetCursorPos(&p);
                POINT o = client_origin_on_screen(hWnd);
                // Posted, so the procedure sees it only once the loop runs again; the place is
                // turned from screen to client coordinates.
                PostMessage(hWnd, WM_MOUSEMOVE, 0, MAKELONG(p.x - o.x, p.y - o.y));
            }
        }
    } else {
        State &s = state();
        if (s.focus && in_subtree(hWnd, s.focus)) SetFocus(0);
        if (!(w->style & WS_CHILD) && s.active == hWnd) pass_activation(hWnd);
        // A hidden child leaves its picture in the shared pixels until the parent paints over it.
        // A top-level window has no parent, so nothing happens then.
        if (Window *p = find_window(w->parent)) InvalidateRect(p->hwnd, nullptr, TRUE);
    }
    return was;
}

// A child is visible only if all its ancestors up to the top level are. The last line makes an
// unknown handle, for which the loop never runs, come out false.
BOOL IsWindowVisible(HWND hWnd) {
    for (Window *w = find_window(hWnd); w; w = find_window(w->parent)) {
        if (!w->visible) return FALSE;
        if (!(w->style & WS_CHILD)) break;
    }
    return find_window(hWnd) != nullptr;
}

void SetWindowText(HWND hWnd, LPCSTR s) {
    Window *w = find_window(hWnd);
    if (!w) return;
    // The old text is overwritten first, as the assignment might move to another buffer and leave
    // it behind.
    wipe_text(w->text);
    w->text = s ? s : "";
    // Sent after the text is stored and without a pointer to it: a notice that it changed, to be
    // read from the window.
    SendMessage(hWnd, WM_SETTEXT, 0, 0);
    w = find_window(hWnd);
    if (!w) return;
    if (w->native) {
        backend().set_title(w->native, w->text);
        paint_nonclient(hWnd);
    }
    InvalidateRect(hWnd, nullptr, TRUE);
}

int16_t GetWindowText(HWND hWnd, LPSTR s, int16_t n) {
    Window *w = find_window(hWnd);
    if (!s || n <= 0) return 0;
    if (!w) {
        s[0] = 0;
        return 0;
    }
    // Leaves room for the closing zero: "Settings" into a buffer of 5 gives "Sett" and returns 4.
    size_t len = std::min<size_t>(w->text.size(), static_cast<size_t>(n - 1));
    std::copy_n(w->text.data(), len, s);
    s[len] = 0;
    return static_cast<int16_t>(len);
}

int16_t GetWindowTextLength(HWND hWnd) {
    Window *w = find_window(hWnd);
    return w ? static_cast<int16_t>(std::min<size_t>(w->text.size(), 32767)) : 0;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window *w = find_window(hWnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (bEnable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // True only for a real change: enabling a disabled window compares TRUE with FALSE, enabling
    // an enabled one FALSE with FALSE. The style is already updated, so the handlers see the new
    // state.
    if (was_disabled != (bEnable ? FALSE : TRUE)) {
        if (!bEnable && state().focus && in_subtree(hWnd, state().focus)) SetFocus(0);
        SendMessage(hWnd, WM_ENABLE, bEnable ? 1 : 0, 0);
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    return was_disabled;
}

// Looks at this window's own flag only, which is why the input code asks about the top-level
// window separately.
BOOL IsWindowEnabled(HWND hWnd) {
    Window *w = find_window(hWnd);
    return w && !(w->style & WS_DISABLED);
}

HWND GetParent(HWND hWnd) {
    Window *w = find_window(hWnd);
    if (!w) return 0;
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

LONG GetWindowLong(HWND hWnd, int16_t nIndex) {
    Window *w = find_window(hWnd);
    if (!w) return 0;
    if (nIndex == GWL_STYLE) return static_cast<LONG>(w->style);
    if (nIndex == -20) return static_cast<LONG>(w->exstyle);
    // Every index from 0 up names the same single value.
    if (nIndex >= 0) return w->user_data;
    return 0;
}

// Stores the bits and nothing more: no message, no repaint, and the separate visible flag stays as
// it was. Negative indexes other than GWL_STYLE change nothing.
LONG SetWindowLong(HWND hWnd, int16_t nIndex, LONG v) {
    Window *w = find_window(hWnd);
    if (!w) return 0;
    LONG old = GetWindowLong(hWnd, nIndex);
    if (nIndex == GWL_STYLE)
        w->style = static_cast<DWORD>(v);
    else if (nIndex >= 0)
        w->user_data = v;
    return old;
}

WORD GetWindowWord(HWND hWnd, int16_t nIndex) {
    Window *w = find_window(hWnd);
    if (!w) return 0;
    switch (nIndex) {
    case GWW_HINSTANCE:
        return w->instance;
    case GWW_HWNDPARENT:
        return (w->style & WS_CHILD) ? w->parent : w->owner;
    case GWW_ID:
        return w->id;
    default:
        return 0;
    }
}

HWND GetFocus(void) { return state().focus; }

HWND SetFocus(HWND hWnd) {
    State &s = state();
    HWND old = s.focus;
    if (hWnd && !IsWindow(hWnd)) return old;
    if (hWnd == old) return old;
    if (hWnd) {
        HWND top = top_level_of(hWnd);
        if (top != s.active) SetActiveWindow(top);
        if (s.focus != old) old = s.focus;  // activation may have moved it
        // Activating the top level may already have given hWnd the focus, with its messages sent.
        if (hWnd == s.focus) return old;
    }
    // Set before the messages, so that GetFocus inside a handler names the new holder.
    s.focus = hWnd;
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hWnd, 0);
    // The WM_KILLFOCUS handler may have moved the focus or destroyed hWnd; then this message would
    // be wrong.
    if (hWnd && IsWindow(hWnd) && s.focus == hWnd) SendMessage(hWnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetActiveWindow(void) { return state().active; }

HWND SetActiveWindow(HWND hWnd) {
    State &s = state();
    HWND old = s.active;
    hWnd = top_level_of(hWnd);
    if (hWnd == old) return old;
    if (old && IsWindow(old)) {
        if (!SendMessage(old, WM_NCACTIVATE, FALSE, 0)) return old;  // it refused to let go
        SendMessage(old, WM_ACTIVATE, 0, hWnd);
    }
    s.active = hWnd;
    if (hWnd) {
        // Moves the window to the end, so the list runs from least to most recently activated
        // without duplicates.
        std::erase(s.activated, hWnd);
        s.activated.push_back(hWnd);
    }
    // The focus leaves the old window before the new one hears of its activation, so the new one
    // can then choose its own.
    if (old && s.focus && in_subtree(old, s.focus)) {
        HWND f = s.focus;
        s.focus = 0;
        if (IsWindow(f)) SendMessage(f, WM_KILLFOCUS, 0, 0);
    }
    if (hWnd && IsWindow(hWnd)) {
        if (Window *w = find_window(hWnd); w && w->native) backend().focus_window(w->native);
        SendMessage(hWnd, WM_NCACTIVATE, TRUE, 0);
        SendMessage(hWnd, WM_ACTIVATE, 1, old);
    }
    return old;
}

static void mark_paint(Window *w, bool erase) {
    w->needs_paint = true;
    // An erase once asked for stays asked for: a later call without it does not cancel it before
    // the paint.
    w->needs_erase = w->needs_erase || erase;
    for (HWND c : w->children)
        if (Window *cw = find_window(c)) mark_paint(cw, erase);
}

// The rectangle is ignored and the whole window repainted, with its descendants. Handle 0 marks
// every window in the table.
void InvalidateRect(HWND hWnd, const RECT *, BOOL bErase) {
    if (!hWnd) {
        for (auto &[h, w] : state().windows) {
            w->needs_paint = true;
            w->needs_erase = w->needs_erase || bErase;
        }
        return;
    }
    if (Window *w = find_window(hWnd)) mark_paint(w, bErase);
}

void ValidateRect(HWND hWnd, const RECT *) {
    if (Window *w = find_window(hWnd)) w->needs_paint = w->needs_erase = false;
}

// Paints now instead of waiting for the fetch, the parent before its children so that they end up
// on top. The handler may destroy windows, hence the second lookup and the copied list.
void UpdateWindow(HWND hWnd) {
    Window *w = find_window(hWnd);
    if (!w) return;
    if (w->needs_paint && IsWindowVisible(hWnd)) SendMessage(hWnd, WM_PAINT, 0, 0);
    w = find_window(hWnd);
    if (!w) return;
    for (HWND c : std::vector<HWND>(w->children)) UpdateWindow(c);
}

int16_t GetSystemMetrics(int16_t nIndex) {
    switch (nIndex) {
    case SM_CXSCREEN:
        return static_cast<int16_t>(backend().screen_width());
    case SM_CYSCREEN:
        return static_cast<int16_t>(backend().screen_height());
    default:
        return 0;
    }
}
