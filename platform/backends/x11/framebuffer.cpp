// A window's client-side pixels and their way to the server: shared memory where the server can
// map it, else through the socket; converted when the visual's layout is not cairo's.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

namespace {

// Bytes of a present worth sending straight from the framebuffer's shared memory: a wipe
// outline's. A heart (some 13 KB) is copied into a segment of its own instead, which the server
// reads at less cost; more than half of that segment a tick would have to wait for the server
// to have read it before filling it again.
constexpr int64_t kShmAtLeast = 64 * 1024;
constexpr int kNativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// An 8-bit channel placed into a visual's channel mask, and back.
unsigned long to_mask(unsigned c8, unsigned long mask) {
    int shift = std::countr_zero(mask);
    unsigned long top = mask >> shift;
    return ((c8 * top + 127) / 255) << shift;
}

unsigned from_mask(unsigned long pixel, unsigned long mask) {
    int shift = std::countr_zero(mask);
    unsigned long top = mask >> shift;
    return static_cast<unsigned>((((pixel & mask) >> shift) * 255 + top / 2) / top);
}

}  // namespace

Framebuffer::Framebuffer(Display *dpy, const PixelFormat &fmt, int w, int h, bool try_shm)
    : dpy_(dpy), fmt_(fmt), w_(std::max(w, 1)), h_(std::max(h, 1)) {
    bool direct = fmt.native_layout();
    if (direct && try_shm) {
        image_ = XShmCreateImage(dpy_, fmt_.visual, fmt_.depth, ZPixmap, nullptr, &seg_, w_, h_);
        if (image_ && image_->bits_per_pixel == 32 && image_->bytes_per_line == w_ * 4 &&
            image_->byte_order == kNativeByteOrder) {
            shm_ =
                attach_segment(dpy_, seg_, static_cast<size_t>(image_->bytes_per_line) * h_, false);
            if (shm_) image_->data = seg_.shmaddr;
        }
        if (!shm_ && image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }
    if (shm_) {
        surface_ =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(seg_.shmaddr),
                                                CAIRO_FORMAT_RGB24, w_, h_, image_->bytes_per_line);
        std::memset(seg_.shmaddr, 0, static_cast<size_t>(image_->bytes_per_line) * h_);
    } else {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
        if (direct && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS) {
            char *data = reinterpret_cast<char *>(cairo_image_surface_get_data(surface_));
            image_ = XCreateImage(dpy_, fmt_.visual, fmt_.depth, ZPixmap, 0, data, w_, h_, 32,
                                  cairo_image_surface_get_stride(surface_));
            if (image_ && image_->bits_per_pixel == 32) {
                // Xlib swaps the bytes on the way when the server's order differs.
                image_->byte_order = kNativeByteOrder;
            } else if (image_) {
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
            }
        }
    }
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
}

Framebuffer::~Framebuffer() {
    if (surface_) cairo_surface_destroy(surface_);
    if (shm_) {
        XShmDetach(dpy_, &seg_);
        shmdt(seg_.shmaddr);
    }
    if (image_) {
        image_->data = nullptr;  // the memory is cairo's or the segment's
        XDestroyImage(image_);
    }
}

Rect Framebuffer::clip(Rect r) const {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, w_), y1 = std::min(r.y + r.h, h_);
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool Framebuffer::worth_memory(std::span<const Rect> rects) const {
    if (!shm_) return false;
    int64_t bytes = 0;
    for (const Rect &r : rects) {
        Rect c = clip(r);
        bytes += static_cast<int64_t>(c.w) * c.h * 4;
    }
    return bytes >= kShmAtLeast;
}

void Framebuffer::put(Drawable d, GC gc, Rect r, bool through_memory, Stats &stats) {
    Rect c = clip(r);
    if (!surface_ || c.w <= 0) return;
    cairo_surface_flush(surface_);
    int64_t bytes = static_cast<int64_t>(c.w) * c.h * 4;
    ++stats.puts;
    stats.pixel_bytes += bytes;
    if (shm_ && through_memory) {
        // No wait for the server to read it: should it read only after the program has drawn
        // here again, it shows the newer pixels a little early, and those are in a later
        // present, which sends them again. Every pixel ends as the framebuffer holds it.
        XShmPutImage(dpy_, d, gc, image_, c.x, c.y, c.x, c.y, c.w, c.h, False);
        return;
    }
    if (shm_) {
        if (!stage_) stage_ = std::make_unique<ShmStage>(dpy_, fmt_);
        if (stage_->put(d, gc, reinterpret_cast<const unsigned char *>(seg_.shmaddr),
                        image_->bytes_per_line, c))
            return;
    }
    if (image_) {
        XPutImage(dpy_, d, gc, image_, c.x, c.y, c.x, c.y, c.w, c.h);
        stats.socket_bytes += bytes;
    } else {
        put_converted(d, gc, c, stats);
    }
}

void Framebuffer::put_converted(Drawable d, GC gc, const Rect &r, Stats &stats) {
    XImage *img = XCreateImage(dpy_, fmt_.visual, fmt_.depth, ZPixmap, 0, nullptr, r.w, r.h, 32, 0);
    if (!img) return;
    img->data = static_cast<char *>(std::malloc(static_cast<size_t>(img->bytes_per_line) * r.h));
    if (!img->data) {
        XDestroyImage(img);
        return;
    }
    const unsigned char *base = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < r.h; ++y) {
        auto *row =
            reinterpret_cast<const uint32_t *>(base + static_cast<size_t>(r.y + y) * stride) + r.x;
        for (int x = 0; x < r.w; ++x) {
            uint32_t p = row[x];
            XPutPixel(img, x, y,
                      to_mask((p >> 16) & 0xFF, fmt_.red) | to_mask((p >> 8) & 0xFF, fmt_.green) |
                          to_mask(p & 0xFF, fmt_.blue));
        }
    }
    XPutImage(dpy_, d, gc, img, 0, 0, r.x, r.y, r.w, r.h);
    stats.socket_bytes += static_cast<int64_t>(img->bytes_per_line) * r.h;
    XDestroyImage(img);
}

bool Framebuffer::read_from(Drawable d, int sx, int sy, int w, int h) {
    if (!surface_) return false;
    w = std::min(w, w_);
    h = std::min(h, h_);
    if (w <= 0 || h <= 0) return false;
    cairo_surface_flush(surface_);
    if (shm_ && w == w_ && h == h_) {
        ErrorTrap trap(dpy_);
        bool ok = XShmGetImage(dpy_, d, image_, sx, sy, AllPlanes) && trap.sync() == 0;
        if (ok) {
            cairo_surface_mark_dirty(surface_);
            return true;
        }
    }
    XImage *img;
    {
        ErrorTrap trap(dpy_);
        img = XGetImage(dpy_, d, sx, sy, static_cast<unsigned>(w), static_cast<unsigned>(h),
                        AllPlanes, ZPixmap);
        if (trap.sync() != 0 && img) {
            XDestroyImage(img);
            img = nullptr;
        }
    }
    if (!img) return false;
    unsigned char *base = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    bool same =
        img->bits_per_pixel == 32 && img->byte_order == kNativeByteOrder && fmt_.native_layout();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(base + static_cast<size_t>(y) * stride);
        if (same) {
            std::memcpy(row, img->data + static_cast<size_t>(y) * img->bytes_per_line,
                        static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            row[x] = (from_mask(p, fmt_.red) << 16) | (from_mask(p, fmt_.green) << 8) |
                     from_mask(p, fmt_.blue);
        }
    }
    XDestroyImage(img);
    cairo_surface_mark_dirty(surface_);
    return true;
}

void Framebuffer::copy_from(const Framebuffer &other) {
    if (!surface_ || !other.surface_) return;
    cairo_t *cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, other.surface_, 0, 0);
    cairo_rectangle(cr, 0, 0, std::min(w_, other.w_), std::min(h_, other.h_));
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
}

}  // namespace plat::x11
