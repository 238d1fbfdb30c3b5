// The covers of the outputs: a layer-shell surface on the overlay layer of each output, anchored
// to every edge with the keyboard to itself, for an unprotected run; a lock surface on each output
// of the session lock for a protected one (or where there is no layer shell). Either shows the
// output's box of the frame memory from its first configure on.
#include "guard/wayland/wayland.h"

namespace {

void configured(WlOutput &o, uint32_t width, uint32_t height) {
    o.conf_w = static_cast<int>(width);
    o.conf_h = static_cast<int>(height);
    // The buffer must have the size given: the layout and the memory follow it.
    layout_apply();
    wl_show_output(o);
}

void on_layer_configure(void *data, zwlr_layer_surface_v1 *s, uint32_t serial, uint32_t width,
                        uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(s, serial);
    configured(*static_cast<WlOutput *>(data), width, height);
}

void on_layer_closed(void *data, zwlr_layer_surface_v1 *) {
    // The compositor took the overlay away (its output is going): a new one when it stays.
    auto *o = static_cast<WlOutput *>(data);
    uncover_output(*o);
    w.layout_due = true;
    cover_output(*o);
}

const zwlr_layer_surface_v1_listener kLayer = {on_layer_configure, on_layer_closed};

void on_lock_configure(void *data, ext_session_lock_surface_v1 *s, uint32_t serial, uint32_t width,
                       uint32_t height) {
    ext_session_lock_surface_v1_ack_configure(s, serial);
    configured(*static_cast<WlOutput *>(data), width, height);
}

const ext_session_lock_surface_v1_listener kLockSurface = {on_lock_configure};

void on_locked(void *, ext_session_lock_v1 *) { w.locked = true; }

void on_finished(void *, ext_session_lock_v1 *) { w.finished = true; }

const ext_session_lock_v1_listener kLock = {on_locked, on_finished};

}  // namespace

bool cover_start() {
    if (w.use_lock) {
        w.lock = ext_session_lock_manager_v1_lock(w.lock_manager);
        if (!w.lock) return false;
        ext_session_lock_v1_add_listener(w.lock, &kLock, nullptr);
    }
    w.covering = true;
    for (auto &o : w.outputs)
        if (o->known) cover_output(*o);
    return true;
}

void cover_output(WlOutput &o) {
    if (o.surface || !w.covering) return;
    o.surface = wl_compositor_create_surface(w.compositor);
    if (w.use_lock) {
        o.lock_surface = ext_session_lock_v1_get_lock_surface(w.lock, o.surface, o.output);
        ext_session_lock_surface_v1_add_listener(o.lock_surface, &kLockSurface, &o);
        return;
    }
    o.layer = zwlr_layer_shell_v1_get_layer_surface(w.layer_shell, o.surface, o.output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "sweetsav");
    zwlr_layer_surface_v1_add_listener(o.layer, &kLayer, &o);
    zwlr_layer_surface_v1_set_anchor(
        o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
    // Over the panels too, and not pushed aside by their exclusive zones.
    zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        o.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    // The first commit carries no buffer: it asks for the configure.
    wl_surface_commit(o.surface);
}

void uncover_output(WlOutput &o) {
    if (o.layer) zwlr_layer_surface_v1_destroy(o.layer);
    if (o.lock_surface) ext_session_lock_surface_v1_destroy(o.lock_surface);
    if (o.surface) wl_surface_destroy(o.surface);
    o.layer = nullptr;
    o.lock_surface = nullptr;
    o.surface = nullptr;
    o.conf_w = o.conf_h = 0;
    o.shown = false;
}
