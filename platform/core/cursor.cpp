// The pointer: its shape over the program's windows and its position in screen coordinates.
// A null cursor hides the pointer over the window that last asked for one (WM_SETCURSOR).
#include "platform/core/core_internal.h"

using namespace plat;
using namespace plat::core;

HCURSOR SetCursor(HCURSOR hCursor) {
    State &s = state();
    HCURSOR old = s.cursor;
    s.cursor = hCursor;
    HWND target = s.cursor_target ? s.cursor_target : s.active;
    if (Window *w = find_window(top_level_of(target)); w && w->native)
        backend().set_cursor_hidden(w->native, hCursor == 0);
    return old;
}

void GetCursorPos(POINT *p) {
    if (!p) return;
    int x = 0, y = 0;
    backend().cursor_pos(x, y);
    *p = POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

void SetCursorPos(int16_t x, int16_t y) { backend().set_cursor_pos(x, y); }
