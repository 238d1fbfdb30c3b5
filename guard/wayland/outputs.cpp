// The outputs and the one frame memory over their bounding box: each output's buffer is its box
// of that memory in one wl_shm pool, so a frame is drawn once for all outputs; an output that
// comes or goes changes the box, and the memory is made anew with the old picture kept.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "guard/wayland/wayland.h"

namespace {

using lockcore::channel::Box;
using lockcore::channel::Kind;
using lockcore::channel::Message;

constexpr int kMaxSide = 16384;  // of the bounding box: beyond it the layout is taken as bogus
constexpr int kMaxCoord = 32767;

// Where the output lies, from what it said so far.
void settle_box(WlOutput &o) {
    if (!o.have_logical) {
        o.x = o.geo_x;
        o.y = o.geo_y;
        o.width = o.mode_w;
        o.height = o.mode_h;
    }
    // The surface's size is what the compositor gave it; it wins over the description.
    if (o.conf_w > 0 && o.conf_h > 0) {
        o.width = o.conf_w;
        o.height = o.conf_h;
    }
}

void on_geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                 const char *, const char *, int32_t) {
    auto *o = static_cast<WlOutput *>(data);
    o->geo_x = x;
    o->geo_y = y;
}

void on_mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto *o = static_cast<WlOutput *>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        o->mode_w = width;
        o->mode_h = height;
    }
}

void on_done(void *data, wl_output *) {
    auto *o = static_cast<WlOutput *>(data);
    // With xdg-output the description is complete at its own done, which precedes this one.
    if (!w.xdg_outputs || o->have_logical) {
        o->known = true;
        w.layout_due = true;
        if (w.covering) cover_output(*o);
    }
}

void on_scale(void *, wl_output *, int32_t) {}
void on_name(void *, wl_output *, const char *) {}
void on_description(void *, wl_output *, const char *) {}

// Filled by name: a newer libwayland may add members for versions never bound here.
wl_output_listener output_listener() {
    wl_output_listener l{};
    l.geometry = on_geometry;
    l.mode = on_mode;
    l.done = on_done;
    l.scale = on_scale;
    l.name = on_name;
    l.description = on_description;
    return l;
}
const wl_output_listener kOutput = output_listener();

void on_logical_position(void *data, zxdg_output_v1 *, int32_t x, int32_t y) {
    auto *o = static_cast<WlOutput *>(data);
    o->x = x;
    o->y = y;
}

void on_logical_size(void *data, zxdg_output_v1 *, int32_t width, int32_t height) {
    auto *o = static_cast<WlOutput *>(data);
    o->width = width;
    o->height = height;
    o->have_logical = true;
}

void on_xdg_done(void *data, zxdg_output_v1 *) {
    auto *o = static_cast<WlOutput *>(data);
    // From version 3 on, wl_output's done ends the description; before it, this one does.
    o->known = true;
    w.layout_due = true;
    if (w.covering) cover_output(*o);
}

void on_xdg_name(void *, zxdg_output_v1 *, const char *) {}
void on_xdg_description(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener kXdgOutput = {on_logical_position, on_logical_size, on_xdg_done,
                                            on_xdg_name, on_xdg_description};

int make_memfd(size_t bytes) {
    int fd = memfd_create("sweetsav-frame", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void drop_buffer(WlOutput &o) {
    if (o.buffer) wl_buffer_destroy(o.buffer);
    o.buffer = nullptr;
}

// The output's buffer: its box of the memory, cut to what the memory holds.
void make_buffer(WlOutput &o) {
    drop_buffer(o);
    if (!w.pool || o.width <= 0 || o.height <= 0) return;
    int x = o.x - w.origin_x, y = o.y - w.origin_y;
    if (x < 0 || y < 0 || x + o.width > g.mem.width || y + o.height > g.mem.height) return;
    o.buf_x = x;
    o.buf_y = y;
    o.buf_w = o.width;
    o.buf_h = o.height;
    o.buffer = wl_shm_pool_create_buffer(w.pool, y * g.mem.stride + x * 4, o.width, o.height,
                                         g.mem.stride, WL_SHM_FORMAT_XRGB8888);
}

}  // namespace

void outputs_bind(uint32_t name, uint32_t version) {
    auto o = std::make_unique<WlOutput>();
    o->name = name;
    o->output = static_cast<wl_output *>(
        wl_registry_bind(w.registry, name, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(o->output, &kOutput, o.get());
    output_describe(*o);
    w.outputs.push_back(std::move(o));
}

void output_describe(WlOutput &o) {
    if (!w.xdg_outputs || o.xdg) return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(w.xdg_outputs, o.output);
    zxdg_output_v1_add_listener(o.xdg, &kXdgOutput, &o);
}

namespace {

void output_destroy(WlOutput &o) {
    if (w.pointer_surface && w.pointer_surface == o.surface) w.pointer_surface = nullptr;
    uncover_output(o);
    drop_buffer(o);
    if (o.xdg) zxdg_output_v1_destroy(o.xdg);
    if (wl_output_get_version(o.output) >= 3)
        wl_output_release(o.output);
    else
        wl_output_destroy(o.output);
}

}  // namespace

void outputs_remove(uint32_t name) {
    auto it = std::find_if(w.outputs.begin(), w.outputs.end(),
                           [&](const auto &o) { return o->name == name; });
    if (it == w.outputs.end()) return;
    output_destroy(**it);
    w.outputs.erase(it);
    w.layout_due = true;
}

void outputs_destroy() {
    for (auto &o : w.outputs) output_destroy(*o);
    w.outputs.clear();
    if (w.pool) wl_shm_pool_destroy(w.pool);
    w.pool = nullptr;
}

WlOutput *output_of_surface(wl_surface *s) {
    for (auto &o : w.outputs)
        if (s && o->surface == s) return o.get();
    return nullptr;
}

bool outputs_ready() {
    for (auto &o : w.outputs)
        if (!o->known || !o->shown) return false;
    return !w.outputs.empty();
}

bool layout_apply() {
    w.layout_due = false;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (auto &o : w.outputs) {
        if (!o->known) continue;
        settle_box(*o);
        if (o->width <= 0 || o->height <= 0) continue;
        x0 = std::min(x0, o->x);
        y0 = std::min(y0, o->y);
        x1 = std::max(x1, o->x + o->width);
        y1 = std::max(y1, o->y + o->height);
    }
    if (x0 == INT_MAX) x0 = y0 = 0, x1 = y1 = 1;  // no output yet: a pixel, to have a memory
    int width = std::min(x1 - x0, kMaxSide), height = std::min(y1 - y0, kMaxSide);
    bool same = g.mem.fd >= 0 && width == g.mem.width && height == g.mem.height &&
                x0 == w.origin_x && y0 == w.origin_y;
    if (same) {
        // The box stands; an output that came inside it, or was given a new size, gets its
        // buffer.
        for (auto &o : w.outputs) {
            if (!o->known) continue;
            bool fits = o->buffer && o->buf_x == o->x - w.origin_x &&
                        o->buf_y == o->y - w.origin_y && o->buf_w == o->width &&
                        o->buf_h == o->height;
            if (!fits) {
                make_buffer(*o);
                wl_show_output(*o);
            }
        }
        return false;
    }

    size_t stride = static_cast<size_t>(width) * 4, bytes = stride * static_cast<size_t>(height);
    // The pool holds a row more: the compositor wants a whole stride after a buffer's last row,
    // which the last row of an output right of another does not have.
    size_t pool_bytes = bytes + stride;
    int fd = make_memfd(pool_bytes);
    if (fd < 0) return false;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return false;
    }
    auto *pixels = static_cast<uint32_t *>(p);
    // The old picture where the layouts overlap; black elsewhere (a new memfd is zeroes).
    if (g.mem.pixels) {
        int ox0 = std::max(x0, w.origin_x), oy0 = std::max(y0, w.origin_y);
        int ox1 = std::min(x0 + width, w.origin_x + g.mem.width);
        int oy1 = std::min(y0 + height, w.origin_y + g.mem.height);
        for (int y = oy0; y < oy1 && ox1 > ox0; ++y)
            std::memcpy(pixels + static_cast<size_t>(y - y0) * width + (ox0 - x0),
                        g.mem.pixels + static_cast<size_t>(y - w.origin_y) * (g.mem.stride / 4) +
                            (ox0 - w.origin_x),
                        static_cast<size_t>(ox1 - ox0) * 4);
        munmap(g.mem.pixels, g.mem.bytes);
    }
    if (g.mem.fd >= 0) close(g.mem.fd);
    if (w.pool) wl_shm_pool_destroy(w.pool);
    g.mem.fd = fd;
    g.mem.pixels = pixels;
    g.mem.bytes = bytes;
    g.mem.width = width;
    g.mem.height = height;
    g.mem.stride = static_cast<int>(stride);
    w.origin_x = x0;
    w.origin_y = y0;
    w.pool = wl_shm_create_pool(w.shm, fd, static_cast<int32_t>(pool_bytes));
    for (auto &o : w.outputs) {
        make_buffer(*o);
        wl_show_output(*o);
    }
    w.screen_due = true;
    return true;
}

void wl_show_output(WlOutput &o) { wl_show(Box{o.buf_x, o.buf_y, o.buf_w, o.buf_h}); }

void wl_show(const Box &b) {
    for (auto &o : w.outputs) {
        // A surface is drawn only after the compositor gave it its size.
        if (!o->surface || !o->buffer || o->conf_w <= 0) continue;
        int x0 = std::max(b.x, o->buf_x), y0 = std::max(b.y, o->buf_y);
        int x1 = std::min(b.x + b.w, o->buf_x + o->buf_w);
        int y1 = std::min(b.y + b.h, o->buf_y + o->buf_h);
        if (x1 <= x0 || y1 <= y0) continue;
        wl_surface_attach(o->surface, o->buffer, 0, 0);
        wl_surface_damage_buffer(o->surface, x0 - o->buf_x, y0 - o->buf_y, x1 - x0, y1 - y0);
        wl_surface_commit(o->surface);
        o->shown = true;
    }
}

Message wl_screen_message() {
    Message m = screen_of_memory(96);
    for (auto &o : w.outputs) {
        if (!o->buffer || m.boxes.size() >= lockcore::channel::kMaxMonitors) continue;
        m.boxes.push_back(Box{o->buf_x, o->buf_y, o->buf_w, o->buf_h});
    }
    if (m.boxes.empty()) m.boxes.push_back(Box{0, 0, g.mem.width, g.mem.height});
    if (w.pointer_x >= 0) {
        m.x = std::clamp(w.pointer_x, 0, kMaxCoord);
        m.y = std::clamp(w.pointer_y, 0, kMaxCoord);
    } else {
        // No pointer seen yet: the prompt goes to the first output.
        m.x = m.boxes[0].x + m.boxes[0].w / 2;
        m.y = m.boxes[0].y + m.boxes[0].h / 2;
    }
    return m;
}
