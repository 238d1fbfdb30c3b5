// Internal to the holder on Wayland: the compositor's objects it uses, its outputs and seat, and
// the steps its files share. The frame memory (g.mem) spans the bounding box of all outputs.
#pragma once
#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ext-session-lock-v1-client.h"
#include "guard/holder.h"
// The layer shell names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

// One output and the surface that covers it.
struct WlOutput {
    uint32_t name = 0;  // the registry's
    wl_output *output = nullptr;
    zxdg_output_v1 *xdg = nullptr;
    // Its place in the layout: xdg-output's logical box where there is one, else wl_output's.
    int x = 0, y = 0, width = 0, height = 0;
    int mode_w = 0, mode_h = 0, geo_x = 0, geo_y = 0;
    bool have_logical = false;
    bool known = false;  // its first description is complete

    wl_surface *surface = nullptr;
    zwlr_layer_surface_v1 *layer = nullptr;
    ext_session_lock_surface_v1 *lock_surface = nullptr;
    int conf_w = 0, conf_h = 0;  // the size the compositor gave the surface, 0 until then
    bool shown = false;          // a buffer is on the surface
    wl_buffer *buffer = nullptr;
    int buf_x = 0, buf_y = 0, buf_w = 0, buf_h = 0;  // the buffer's box within the memory
};

struct Wayland {
    wl_display *dpy = nullptr;
    wl_registry *registry = nullptr;
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    wl_seat *seat = nullptr;
    wl_keyboard *keyboard = nullptr;
    wl_pointer *pointer = nullptr;
    zxdg_output_manager_v1 *xdg_outputs = nullptr;
    zwlr_layer_shell_v1 *layer_shell = nullptr;
    ext_session_lock_manager_v1 *lock_manager = nullptr;
    zwlr_screencopy_manager_v1 *screencopy = nullptr;
    uint32_t screencopy_version = 0;

    bool use_lock = false;  // the outputs are covered by the session lock, else by overlays
    ext_session_lock_v1 *lock = nullptr;
    bool locked = false;    // the compositor said the session is locked
    bool finished = false;  // the compositor refused or ended the lock
    bool covering = false;  // surfaces are made for outputs as they come

    std::vector<std::unique_ptr<WlOutput>> outputs;
    wl_shm_pool *pool = nullptr;
    int origin_x = 0, origin_y = 0;  // the layout's place of the memory's first pixel
    bool layout_due = false;         // an output came, went or changed
    bool screen_due = false;         // the memory was made anew: the drawer is told

    // The pointer, in memory coordinates, and the surface it is over.
    wl_surface *pointer_surface = nullptr;
    uint32_t pointer_serial = 0;
    int pointer_x = -1, pointer_y = -1;
    bool arrow = false;  // the drawing process shows a dialog: the arrow is shown over it
    wl_surface *cursor_surface = nullptr;
    wl_buffer *cursor_buffer = nullptr;
};

extern Wayland w;

// outputs.cpp
void outputs_bind(uint32_t name, uint32_t version);
void outputs_remove(uint32_t name);
void output_describe(WlOutput &o);  // xdg-output for one bound before its manager came
bool layout_apply();  // memory and buffers for the outputs as they stand; true when it changed
void wl_show(const lockcore::channel::Box &b);
void wl_show_output(WlOutput &o);
lockcore::channel::Message wl_screen_message();
WlOutput *output_of_surface(wl_surface *s);
bool outputs_ready();    // every output known, and every covering surface shown
void outputs_destroy();  // every output's objects and the pool, before the disconnect

// surfaces.cpp: the covers, overlays or lock surfaces
bool cover_start();  // the lock asked for, or nothing; then each output is covered as it comes
void cover_output(WlOutput &o);
void uncover_output(WlOutput &o);

// screencopy.cpp
void screencopy_all();  // the outputs as they stand, into the memory; black where it fails

// input.cpp
void seat_bind(uint32_t name, uint32_t version);
void keymap_default();
void wl_keyboard_send_all();
void wl_pointer_shown(bool shown);
void seat_destroy();
