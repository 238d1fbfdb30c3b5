// Segments of shared memory the server attaches, and small presents through one without a wait:
// rectangles are copied into it and sent from there, so the framebuffer can be drawn on at once.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/backends/x11/x11_internal.h"

namespace plat::x11 {

bool attach_segment(Display *dpy, XShmSegmentInfo &seg, std::size_t bytes, bool read_only) {
    seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (seg.shmid < 0) return false;
    bool ok = false;
    void *addr = shmat(seg.shmid, nullptr, 0);
    if (addr != reinterpret_cast<void *>(-1)) {
        seg.shmaddr = static_cast<char *>(addr);
        seg.readOnly = read_only ? True : False;
        ErrorTrap trap(dpy);
        XShmAttach(dpy, &seg);
        // A remote client's segment cannot be attached: BadAccess.
        ok = trap.sync() == 0;
        if (!ok) shmdt(addr);
    }
    // Marked for removal now, it goes away when both sides have let go of it.
    shmctl(seg.shmid, IPC_RMID, nullptr);
    return ok;
}

ShmStage::ShmStage(Display *dpy, const PixelFormat &fmt) : dpy_(dpy) {
    // One row of pixels as tall as the segment: each rectangle gets its own shape when it is sent.
    image_ = XShmCreateImage(dpy_, fmt.visual, fmt.depth, ZPixmap, nullptr, &seg_, kBytes / 4, 1);
    if (!image_ || image_->bits_per_pixel != 32) return;
    ok_ = attach_segment(dpy_, seg_, kBytes, true);
    if (ok_) image_->data = seg_.shmaddr;
}

ShmStage::~ShmStage() {
    if (ok_) {
        XShmDetach(dpy_, &seg_);
        shmdt(seg_.shmaddr);
    }
    if (image_) {
        image_->data = nullptr;
        XDestroyImage(image_);
    }
}

bool ShmStage::put(Drawable d, GC gc, const unsigned char *src, int stride, const Rect &r) {
    std::size_t row = static_cast<std::size_t>(r.w) * 4, bytes = row * r.h;
    if (!ok_ || r.w <= 0 || r.h <= 0 || bytes > kBytes) return false;
    if (used_ + bytes > kBytes) {
        // Reused from its start only once the server has answered everything sent so far, and
        // so has read every rectangle in it.
        XSync(dpy_, False);
        used_ = 0;
    }
    char *dst = seg_.shmaddr + used_;
    const unsigned char *from = src + static_cast<std::size_t>(r.y) * stride + r.x * 4;
    for (int y = 0; y < r.h; ++y)
        std::memcpy(dst + y * row, from + static_cast<std::size_t>(y) * stride, row);
    // The server reads the rectangle as an image of its own size at this offset.
    image_->data = dst;
    image_->width = r.w;
    image_->height = r.h;
    image_->bytes_per_line = static_cast<int>(row);
    XShmPutImage(dpy_, d, gc, image_, 0, 0, r.x, r.y, r.w, r.h, False);
    image_->data = seg_.shmaddr;
    last_ = (bytes + 63) & ~std::size_t{63};
    used_ += last_;
    return true;
}

}  // namespace plat::x11
