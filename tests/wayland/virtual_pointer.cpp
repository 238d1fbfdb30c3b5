// sweet_wl_pointer: a virtual pointer on a wlroots compositor for the Wayland tests, as wtype is a
// virtual keyboard. Each argument is one step: sleep:MS, move:DX:DY (relative), to:X:Y (absolute,
// in the layout's box of W x H given as to:X:Y:W:H), button:left|middle|right (press and
// release), wheel:V (vertical; V < 0 is up). Exits 0 when every step was sent.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

// Turns command-line words into pointer events, in an order that matters. main connects and adds
// kRegistry, and the first roundtrip runs on_global, which fills these two globals. Only then can
// the virtual pointer be created, after which the arguments are sent one by one. The manager is
// required, while the seat may stay null, since the protocol then leaves the choice of seat to the
// compositor.
wl_seat *g_seat = nullptr;
zwlr_virtual_pointer_manager_v1 *g_manager = nullptr;

// Binding at version 1 works with whatever higher version is announced. When several seats are
// announced, the null test keeps the first.
void on_global(void *, wl_registry *reg, uint32_t name, const char *iface, uint32_t) {
    if (!std::strcmp(iface, wl_seat_interface.name) && !g_seat)
        g_seat = static_cast<wl_seat *>(wl_registry_bind(reg, name, &wl_seat_interface, 1));
    else if (!std::strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name))
        g_manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(reg, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void on_global_remove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistry = {on_global, on_global_remove};

// Wayland event times are 32-bit milliseconds with no fixed epoch, so the cast may wrap (about
// every 49.7 days).
uint32_t now() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char **argv) {
    wl_display *dpy = wl_display_connect(nullptr);
    if (!dpy) {
        std::fputs("sweet_wl_pointer: no Wayland display\n", stderr);
        return 1;
    }
    wl_registry *reg = wl_display_get_registry(dpy);
    wl_registry_add_listener(reg, &kRegistry, nullptr);
    wl_display_roundtrip(dpy);
    if (!g_manager) {
        std::fputs("sweet_wl_pointer: no zwlr_virtual_pointer_manager_v1\n", stderr);
        return 1;
    }
    zwlr_virtual_pointer_v1 *p =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, g_seat);
    wl_display_roundtrip(dpy);
    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        int a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(argv[i], "sleep:%d", &a) == 1) {
            wl_display_flush(dpy);
            std::this_thread::sleep_for(std::chrono::milliseconds(a));
        } else if (std::sscanf(argv[i], "to:%d:%d:%d:%d", &a, &b, &c, &d) == 4) {
            // The position is a fraction of the given box: on the tests' 1440x600 layout,
            // to:1120:240:1440:600 is the middle of the second output, 800 + 320 across and 240
            // down.
            zwlr_virtual_pointer_v1_motion_absolute(p, now(), a, b, c, d);
            zwlr_virtual_pointer_v1_frame(p);
        } else if (std::sscanf(argv[i], "move:%d:%d", &a, &b) == 2) {
            zwlr_virtual_pointer_v1_motion(p, now(), wl_fixed_from_int(a), wl_fixed_from_int(b));
            zwlr_virtual_pointer_v1_frame(p);
        } else if (step.rfind("button:", 0) == 0) {
            std::string which = step.substr(7);
            uint32_t code = which == "left" ? BTN_LEFT : which == "middle" ? BTN_MIDDLE : BTN_RIGHT;
            zwlr_virtual_pointer_v1_button(p, now(), code, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(p);
            // The release gets a frame of its own, because events within one frame count as a
            // single simultaneous change.
            zwlr_virtual_pointer_v1_button(p, now(), code, WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(p);
        } else if (std::sscanf(argv[i], "wheel:%d", &a) == 1) {
            zwlr_virtual_pointer_v1_axis(p, now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                         wl_fixed_from_int(a));
            zwlr_virtual_pointer_v1_frame(p);
        } else {
            // A known word with too few numbers, such as to:5:5, also ends here; the steps before
            // it have already been sent.
            std::fprintf(stderr, "sweet_wl_pointer: unknown step %s\n", argv[i]);
            return 2;
        }
        // Waits until the compositor has handled this step, so a sleep that follows is counted
        // from then.
        wl_display_roundtrip(dpy);
    }
    zwlr_virtual_pointer_v1_destroy(p);
    zwlr_virtual_pointer_manager_v1_destroy(g_manager);
    if (g_seat) wl_seat_destroy(g_seat);
    wl_registry_destroy(reg);
    wl_display_roundtrip(dpy);
    wl_display_disconnect(dpy);
    return 0;
}
