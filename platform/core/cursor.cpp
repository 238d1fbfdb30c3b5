// The pointer: its shape over the program's windows and its position in screen coordinates.
// A null cursor hides the pointer over the window that last asked for one (WM_SETCURSOR); the
// I-beam shows where text is typed, the arrow everywhere else.
#include "platform/core/core_internal.h"

using namespace plat;
using namespace plat::core;

// The system's cursors are their own numbers as handles; no other cursor exists.
HCURSOR LoadCursor(HINSTANCE hInstance, uint16_t id) {
    if (hInstance != 0 || (id != IDC_ARROW && id != IDC_IBEAM)) return 0;
    return static_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR hCursor) {
    State &s = state();
    HCURSOR old = s.cursor;
    s.cursor = hCursor;
    HWND target = s.cursor_target ? s.cursor_target : s.active;
    PointerShape shape = hCursor == 0           ? PointerShape::Hidden
                         : hCursor == IDC_IBEAM ? PointerShape::IBeam
                                                : PointerShape::Arrow;
    if (Window *w = find_window(top_level_of(target)); w && w->native)
        backend().set_cursor_shape(w->native, shape);
    return old;
}

void GetCursorPos(POINT *p) {
    if (!p) return;
    int x = 0, y = 0;
    backend().cursor_pos(x, y);
    *p = POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

void SetCursorPos(int16_t x, int16_t y) { backend().set_cursor_pos(x, y); }
