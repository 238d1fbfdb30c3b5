// The frame memory: a memfd the drawing process paints and the server reads by descriptor
// (MIT-SHM 1.2), or that Xlib sends from its mapping; converted on the way for other visuals.
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "guard/holder.h"

namespace {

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

void release(FrameMemory &m) {
    if (m.seg) xcb_shm_detach(g.xcb, m.seg);
    if (m.pixels) munmap(m.pixels, m.bytes);
    if (m.fd >= 0) close(m.fd);
    m = FrameMemory{};
}

// Its size is sealed: a drawing process that shrank it would make every reader of a page past
// the new end, this process and the server alike, fault.
bool make_memory(FrameMemory &m, int width, int height) {
    m.width = width;
    m.height = height;
    m.stride = width * 4;
    m.bytes = static_cast<size_t>(m.stride) * static_cast<size_t>(height);
    m.fd = memfd_create("sweetsav-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (m.fd < 0) return false;
    if (ftruncate(m.fd, static_cast<off_t>(m.bytes)) != 0 ||
        fcntl(m.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return false;
    void *p = mmap(nullptr, m.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
    if (p == MAP_FAILED) return false;
    m.pixels = static_cast<uint32_t *>(p);
    return true;
}

// The server maps the memory itself, read-only; false where it cannot (an old server, or a
// connection that cannot carry descriptors).
uint32_t attach(int fd) {
    if (!g.shm_fd || !g.native) return 0;
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the request takes its descriptor and closes it
    if (copy < 0) return 0;
    uint32_t seg = xcb_generate_id(g.xcb);
    xcb_generic_error_t *e =
        xcb_request_check(g.xcb, xcb_shm_attach_fd_checked(g.xcb, seg, copy, 1));
    if (e) {
        std::free(e);
        return 0;
    }
    return seg;
}

// Whether the server can attach memory by descriptor: MIT-SHM 1.2 on a local socket (over TCP a
// descriptor cannot travel, and trying breaks the connection).
bool server_takes_fds() {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(ConnectionNumber(g.dpy), reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        addr.ss_family != AF_UNIX)
        return false;
    // A request of an extension the server lacks would end the connection.
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(g.xcb, &xcb_shm_id);
    if (!ext || !ext->present) return false;
    xcb_shm_query_version_reply_t *v =
        xcb_shm_query_version_reply(g.xcb, xcb_shm_query_version(g.xcb), nullptr);
    if (!v) return false;
    bool ok = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2);
    std::free(v);
    return ok;
}

// An XImage over the memory itself, for Xlib to send from.
XImage *image_of_memory() {
    XImage *img =
        XCreateImage(g.dpy, g.visual, static_cast<unsigned>(g.depth), ZPixmap, 0,
                     reinterpret_cast<char *>(g.mem.pixels), static_cast<unsigned>(g.mem.width),
                     static_cast<unsigned>(g.mem.height), 32, g.mem.stride);
    if (img) img->byte_order = kNativeByteOrder;
    return img;
}

void put_converted(::Window w, int x, int y, int width, int height) {
    XImage *img = XCreateImage(g.dpy, g.visual, static_cast<unsigned>(g.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!img) return;
    img->data = static_cast<char *>(
        std::malloc(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(height)));
    if (!img->data) {
        XDestroyImage(img);
        return;
    }
    for (int row = 0; row < height; ++row) {
        const uint32_t *src = g.mem.pixels + static_cast<size_t>(y + row) * g.mem.width + x;
        for (int col = 0; col < width; ++col) {
            uint32_t p = src[col];
            XPutPixel(img, col, row,
                      to_mask((p >> 16) & 0xFF, g.visual->red_mask) |
                          to_mask((p >> 8) & 0xFF, g.visual->green_mask) |
                          to_mask(p & 0xFF, g.visual->blue_mask));
        }
    }
    XPutImage(g.dpy, w, g.gc, img, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XDestroyImage(img);
}

// Whether the default visual's pixels are our words as they stand: 0x00RRGGBB in 32 bits, in
// this machine's byte order.
bool visual_is_native() {
    if (g.visual->c_class != TrueColor || g.depth != 24 || g.visual->red_mask != 0xFF0000 ||
        g.visual->green_mask != 0xFF00 || g.visual->blue_mask != 0xFF ||
        ImageByteOrder(g.dpy) != kNativeByteOrder)
        return false;
    int n = 0;
    bool bpp32 = false;
    XPixmapFormatValues *f = XListPixmapFormats(g.dpy, &n);
    for (int i = 0; i < n; ++i)
        if (f[i].depth == 24) bpp32 = f[i].bits_per_pixel == 32;
    if (f) XFree(f);
    return bpp32;
}

}  // namespace

bool frame_make(int width, int height) {
    if (g.mem.fd < 0) {
        g.shm_fd = server_takes_fds();
        g.native = visual_is_native();
    }
    FrameMemory fresh;
    if (!make_memory(fresh, width, height)) {
        release(fresh);
        return false;
    }
    // The old picture where it fits; the rest is black, as a new memfd reads.
    if (g.mem.pixels) {
        int w = std::min(width, g.mem.width), h = std::min(height, g.mem.height);
        for (int y = 0; y < h; ++y)
            std::memcpy(fresh.pixels + static_cast<size_t>(y) * width,
                        g.mem.pixels + static_cast<size_t>(y) * g.mem.width,
                        static_cast<size_t>(w) * 4);
    }
    fresh.seg = attach(fresh.fd);
    release(g.mem);
    g.mem = fresh;
    return true;
}

void frame_capture() {
    FrameMemory &m = g.mem;
    int w = std::min(m.width, DisplayWidth(g.dpy, g.screen));
    int h = std::min(m.height, DisplayHeight(g.dpy, g.screen));
    // A window's image holds what its inferiors show: for the root, the whole screen.
    if (m.seg && w == m.width && h == m.height) {
        xcb_shm_get_image_reply_t *r = xcb_shm_get_image_reply(
            g.xcb,
            xcb_shm_get_image(g.xcb, static_cast<xcb_drawable_t>(g.root), 0, 0,
                              static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, m.seg, 0),
            nullptr);
        if (r) {
            std::free(r);
            // The unused byte of a 24-bit pixel may hold anything.
            for (size_t i = 0; i < m.bytes / 4; ++i) m.pixels[i] &= 0xFFFFFF;
            return;
        }
    }
    XImage *img = XGetImage(g.dpy, g.root, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            m.pixels[static_cast<size_t>(y) * m.width + x] =
                (from_mask(p, g.visual->red_mask) << 16) |
                (from_mask(p, g.visual->green_mask) << 8) | from_mask(p, g.visual->blue_mask);
        }
    XDestroyImage(img);
}

void frame_show(const lockcore::channel::Box &b) {
    ::Window w = visible_cover();
    if (!w || !g.mem.pixels) return;
    int x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
    int x1 = std::min({b.x + b.w, g.mem.width, g.covers[0].width});
    int y1 = std::min({b.y + b.h, g.mem.height, g.covers[0].height});
    if (x1 <= x0 || y1 <= y0) return;
    int bw = x1 - x0, bh = y1 - y0;
    if (g.mem.seg) {
        // The server reads the pixels straight from the memory the drawing process painted.
        xcb_shm_put_image(
            g.xcb, static_cast<xcb_drawable_t>(w),
            static_cast<xcb_gcontext_t>(XGContextFromGC(g.gc)), static_cast<uint16_t>(g.mem.width),
            static_cast<uint16_t>(g.mem.height), static_cast<uint16_t>(x0),
            static_cast<uint16_t>(y0), static_cast<uint16_t>(bw), static_cast<uint16_t>(bh),
            static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint8_t>(g.depth),
            XCB_IMAGE_FORMAT_Z_PIXMAP, 0, g.mem.seg, 0);
    } else if (g.native) {
        if (XImage *img = image_of_memory()) {
            XPutImage(g.dpy, w, g.gc, img, x0, y0, x0, y0, static_cast<unsigned>(bw),
                      static_cast<unsigned>(bh));
            img->data = nullptr;  // the memory is the mapping's
            XDestroyImage(img);
        }
    } else {
        put_converted(w, x0, y0, bw, bh);
    }
}

void frame_show_all() { frame_show({0, 0, g.mem.width, g.mem.height}); }
