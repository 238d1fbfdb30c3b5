// The system menu of a dialog: only the state of its entries, since nothing here opens it;
// a greyed Close keeps the caption's system box, Alt+F4 and the display's close from closing.
#include "platform/dialog/dialog_internal.h"

namespace plat::dialog {

namespace {
// The entries of the historic system menu of a dialog frame.
bool has_entry(UINT id) { return id == SC_MOVE || id == SC_CLOSE || id == SC_TASKLIST; }
}  // namespace

bool close_disabled(HWND dlg) {
    DialogState *s = state_of(dlg);
    if (!s) return false;
    auto it = s->menu.find(SC_CLOSE);
    return it != s->menu.end() && (it->second & (MF_GRAYED | MF_DISABLED));
}

}  // namespace plat::dialog

using namespace plat;
using namespace plat::dialog;

// The menu handle is the window's own: each dialog has exactly one system menu.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    DialogState *s = state_of(hWnd);
    if (!s || !(GetWindowLong(hWnd, GWL_STYLE) & WS_SYSMENU)) return 0;
    if (bRevert) {
        s->menu.clear();
        return 0;
    }
    return static_cast<HMENU>(hWnd);
}

// The entry's previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1 when there is none.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    constexpr UINT kByPosition = 0x0400;
    DialogState *s = state_of(static_cast<HWND>(hMenu));
    if (!s || (uEnable & kByPosition) || !has_entry(uIDEnableItem)) return -1;
    UINT &entry = s->menu[uIDEnableItem];
    UINT previous = entry;
    entry = uEnable & (MF_GRAYED | MF_DISABLED);
    return static_cast<BOOL>(previous);
}
