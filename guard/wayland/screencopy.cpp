// The frozen screen image: each output copied by the compositor (wlr screencopy) into a buffer of
// its own, then into the output's box of the frame memory, before anything covers the outputs.
// An output the compositor cannot copy stays black, as does every output without screencopy.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "guard/wayland/wayland.h"

namespace {

constexpr int64_t kCopyWait = 1500;  // for all outputs together

struct Copy {
    WlOutput *output = nullptr;
    zwlr_screencopy_frame_v1 *frame = nullptr;
    uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool have_format = false, y_invert = false, done = false;
    int fd = -1;
    void *data = nullptr;
    size_t bytes = 0;
    wl_buffer *buffer = nullptr;
};

bool readable_format(uint32_t f) {
    return f == WL_SHM_FORMAT_XRGB8888 || f == WL_SHM_FORMAT_ARGB8888 ||
           f == WL_SHM_FORMAT_XBGR8888 || f == WL_SHM_FORMAT_ABGR8888;
}

void start_copy(Copy &c) {
    if (!c.have_format || c.buffer) return;
    c.bytes = static_cast<size_t>(c.stride) * static_cast<size_t>(c.height);
    c.fd = memfd_create("sweetsav-copy", MFD_CLOEXEC);
    if (c.fd < 0 || ftruncate(c.fd, static_cast<off_t>(c.bytes)) != 0) {
        c.done = true;
        return;
    }
    c.data = mmap(nullptr, c.bytes, PROT_READ, MAP_SHARED, c.fd, 0);
    if (c.data == MAP_FAILED) {
        c.data = nullptr;
        c.done = true;
        return;
    }
    wl_shm_pool *pool = wl_shm_create_pool(w.shm, c.fd, static_cast<int32_t>(c.bytes));
    c.buffer = wl_shm_pool_create_buffer(pool, 0, c.width, c.height, c.stride, c.format);
    wl_shm_pool_destroy(pool);
    zwlr_screencopy_frame_v1_copy(c.frame, c.buffer);
}

void on_buffer(void *data, zwlr_screencopy_frame_v1 *, uint32_t format, uint32_t width,
               uint32_t height, uint32_t stride) {
    auto *c = static_cast<Copy *>(data);
    if (c->have_format || !readable_format(format) || stride < width * 4) return;
    c->format = format;
    c->width = static_cast<int>(width);
    c->height = static_cast<int>(height);
    c->stride = static_cast<int>(stride);
    c->have_format = true;
    // Before version 3 no buffer_done follows: the copy starts at the first buffer offered.
    if (w.screencopy_version < 3) start_copy(*c);
}

void on_flags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags) {
    static_cast<Copy *>(data)->y_invert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}

// The copied pixels into the output's box, turned to 0x00RRGGBB words.
void on_ready(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t) {
    auto *c = static_cast<Copy *>(data);
    c->done = true;
    WlOutput &o = *c->output;
    if (!c->data || !g.mem.pixels) return;
    int ox = o.x - w.origin_x, oy = o.y - w.origin_y;
    int width = std::min({c->width, o.width, g.mem.width - ox});
    int height = std::min({c->height, o.height, g.mem.height - oy});
    if (ox < 0 || oy < 0) return;
    bool swap = c->format == WL_SHM_FORMAT_XBGR8888 || c->format == WL_SHM_FORMAT_ABGR8888;
    for (int y = 0; y < height; ++y) {
        int from = c->y_invert ? c->height - 1 - y : y;
        auto *src = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(c->data) +
                                                       static_cast<size_t>(from) * c->stride);
        uint32_t *dst = g.mem.pixels + static_cast<size_t>(oy + y) * (g.mem.stride / 4) + ox;
        for (int x = 0; x < width; ++x) {
            uint32_t p = src[x];
            dst[x] = swap ? ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF) : p & 0xFFFFFF;
        }
    }
}

void on_failed(void *data, zwlr_screencopy_frame_v1 *) { static_cast<Copy *>(data)->done = true; }

void on_damage(void *, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t, uint32_t) {}

void on_dmabuf(void *, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t) {}

void on_buffer_done(void *data, zwlr_screencopy_frame_v1 *) {
    auto *c = static_cast<Copy *>(data);
    if (!c->have_format) {
        c->done = true;  // nothing offered that the memory can take
        return;
    }
    start_copy(*c);
}

const zwlr_screencopy_frame_v1_listener kFrame = {on_buffer, on_flags,  on_ready,      on_failed,
                                                  on_damage, on_dmabuf, on_buffer_done};

}  // namespace

void screencopy_all() {
    if (!w.screencopy) return;
    std::vector<Copy> copies(w.outputs.size());
    for (size_t i = 0; i < w.outputs.size(); ++i) {
        copies[i].output = w.outputs[i].get();
        copies[i].frame =
            zwlr_screencopy_manager_v1_capture_output(w.screencopy, 0, w.outputs[i]->output);
        zwlr_screencopy_frame_v1_add_listener(copies[i].frame, &kFrame, &copies[i]);
    }
    int64_t give_up = now_ms() + kCopyWait;
    auto all_done = [&] {
        return std::all_of(copies.begin(), copies.end(), [](const Copy &c) { return c.done; });
    };
    while (!all_done() && now_ms() < give_up) {
        while (wl_display_prepare_read(w.dpy) != 0) wl_display_dispatch_pending(w.dpy);
        wl_display_flush(w.dpy);
        pollfd p{wl_display_get_fd(w.dpy), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::max<int64_t>(give_up - now_ms(), 1))) > 0)
            wl_display_read_events(w.dpy);
        else
            wl_display_cancel_read(w.dpy);
        if (wl_display_dispatch_pending(w.dpy) < 0) break;
    }
    for (Copy &c : copies) {
        zwlr_screencopy_frame_v1_destroy(c.frame);
        if (c.buffer) wl_buffer_destroy(c.buffer);
        if (c.data) munmap(c.data, c.bytes);
        if (c.fd >= 0) close(c.fd);
    }
}
