// What the program's windows tell a window manager: name and class, machine and pid, the
// dialog type, a message box's modal state and a fixed size. Plain property writes; the server
// answers none of them.
#include "platform/backends/x11/wm_hints.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

namespace plat::x11 {

namespace {

// Each function here writes properties on one window through Xlib and keeps no state between
// calls. Atoms outside Xlib's predefined set come from the caller, already interned. Xlib copies
// the data into its request, so locals can serve as the source.
constexpr char kName[] = "sweetsav", kClass[] = "Sweetsav";

}  // namespace

void set_wm_class(Display *dpy, ::Window w, NativeRole role, const std::string &class_name) {
    std::string res_name = kName;
    std::string res_class =
        role == NativeRole::Saver && !class_name.empty() ? class_name : std::string(kClass);
    XClassHint ch;
    // XClassHint holds non-const char pointers, hence the local strings, which must live until
    // XSetClassHint returns.
    ch.res_name = res_name.data();
    ch.res_class = res_class.data();
    XSetClassHint(dpy, w, &ch);
}

void set_client_machine_and_pid(Display *dpy, ::Window w, Atom net_wm_pid) {
    // The zeroed last byte is never offered to gethostname, so a name cut short still ends in a
    // null.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        XTextProperty tp;
        char *list[] = {host};
        if (XStringListToTextProperty(list, 1, &tp)) {
            XSetWMClientMachine(dpy, w, &tp);
            XFree(tp.value);
        }
    }
    // Xlib reads format 32 data as an array of long, even where long has 64 bits, so the pid is
    // widened first.
    long pid = getpid();
    XChangeProperty(dpy, w, net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
}

void set_dialog_type(Display *dpy, ::Window w, Atom net_wm_window_type, Atom dialog) {
    XChangeProperty(dpy, w, net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&dialog), 1);
}

void set_modal_state(Display *dpy, ::Window w, Atom net_wm_state, Atom modal) {
    XChangeProperty(dpy, w, net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&modal), 1);
}

void set_fixed_size(Display *dpy, ::Window w, const Rect &r) {
    XSizeHints *sh = XAllocSizeHints();
    if (!sh) return;
    sh->flags = PPosition | PSize | PMinSize | PMaxSize;
    sh->x = r.x;
    sh->y = r.y;
    // A width of 300 becomes size, minimum and maximum alike, leaving no range to resize in.
    sh->width = sh->min_width = sh->max_width = r.w;
    sh->height = sh->min_height = sh->max_height = r.h;
    XSetWMNormalHints(dpy, w, sh);
    XFree(sh);
}

}  // namespace plat::x11
