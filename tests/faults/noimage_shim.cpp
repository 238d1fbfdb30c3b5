// Test-only, preloaded into the saver: every read of a window's or pixmap's pixels fails, as on
// a display whose screen image cannot be read.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

extern "C" {

XImage *XGetImage(Display *, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) {
    return nullptr;
}

XImage *XGetSubImage(Display *, Drawable, int, int, unsigned int, unsigned int, unsigned long, int,
                     XImage *, int, int) {
    return nullptr;
}

Bool XShmGetImage(Display *, Drawable, XImage *, int, int, unsigned long) { return False; }

}  // extern "C"
