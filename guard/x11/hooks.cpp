// The X11 display's answers to the drawing process's requests and to the end of a run: the
// hooks the holder uses unless it runs on Wayland.
#include "guard/holder.h"

namespace {

void x11_warp(int x, int y) { XWarpPointer(g.dpy, None, g.root, 0, 0, 0, 0, x, y); }

void x11_beep() { XBell(g.dpy, 0); }

void x11_release() {
    grabs_release();
    covers_release();
    XCloseDisplay(g.dpy);
}

}  // namespace

DisplayHooks g_hooks = {frame_show,     pointer_shown,     x11_warp,    x11_beep,
                        screen_message, keyboard_send_all, x11_release, true};
