// Input for the drawing process: the keys, buttons and motion the grabs bring, as channel
// messages; while none runs, dropped, but for the holder's own prompt.
#include <algorithm>

#include "guard/holder.h"

namespace {

using lockcore::channel::Kind;
using lockcore::channel::Message;

constexpr int kMaxCoord = 32767;

}  // namespace

void handle_input(XEvent &ev) {
    if (g.fallback) {
        if (ev.type == KeyPress && prompt_key(ev.xkey)) end_run(0);
        return;
    }
    if (!child_running()) return;
    Message m;
    switch (ev.type) {
    case KeyPress:
    case KeyRelease:
        // A key that came after a change of the keyboard's map (xdotool gives a spare keycode
        // the symbol it types) is read with the new map: send it before the key.
        if (g.keymap_due) keyboard_update();
        send_modifiers(ev.xkey.state);
        m.kind = Kind::Key;
        m.code = ev.xkey.keycode;
        m.down = ev.type == KeyPress;
        break;
    case MotionNotify:
        // Only the latest place of a run of movements matters.
        while (XEventsQueued(g.dpy, QueuedAlready)) {
            XEvent next;
            XPeekEvent(g.dpy, &next);
            if (next.type != MotionNotify || next.xany.send_event) break;
            XNextEvent(g.dpy, &ev);
        }
        m.kind = Kind::Motion;
        m.x = std::clamp(ev.xmotion.x_root, -kMaxCoord, kMaxCoord);
        m.y = std::clamp(ev.xmotion.y_root, -kMaxCoord, kMaxCoord);
        break;
    case ButtonPress:
    case ButtonRelease:
        if (ev.xbutton.button < 1 || ev.xbutton.button > 7) return;
        m.kind = Kind::Button;
        m.code = ev.xbutton.button;
        m.down = ev.type == ButtonPress;
        m.x = std::clamp(ev.xbutton.x_root, 0, kMaxCoord);
        m.y = std::clamp(ev.xbutton.y_root, 0, kMaxCoord);
        break;
    default:
        return;
    }
    child_send(m);
}
