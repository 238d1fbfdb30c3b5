// The screen as the drawing process is told it: its size, its monitors (RandR), the pointer and
// Xft.dpi; and a change of it, which the covers and the frame memory follow at once.
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "guard/holder.h"

namespace {

using lockcore::channel::Box;
using lockcore::channel::Kind;
using lockcore::channel::Message;

constexpr int kMaxCoord = 32767;
bool said_memory_short = false;

int read_dpi() {
    const char *rms = XResourceManagerString(g.dpy);
    if (!rms) return 96;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(rms);
    if (!db) return 96;
    int dpi = 96;
    char *type = nullptr;
    XrmValue value;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        double d = std::strtod(value.addr, nullptr);
        if (d >= 24 && d <= 1200) dpi = static_cast<int>(d + 0.5);
    }
    XrmDestroyDatabase(db);
    return dpi;
}

// A monitor as a box inside the screen; false for one that lies wholly outside it.
bool clipped(int x, int y, int w, int h, Box &out) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, g.mem.width), y1 = std::min(y + h, g.mem.height);
    if (x1 <= x0 || y1 <= y0 || x0 > kMaxCoord || y0 > kMaxCoord) return false;
    out = Box{x0, y0, x1 - x0, y1 - y0};
    return true;
}

}  // namespace

void monitors_setup() {
    g.dpi = read_dpi();
    int ev = 0, err = 0;
    if (!XRRQueryExtension(g.dpy, &ev, &err)) return;
    g.randr_event = ev;
    XRRSelectInput(g.dpy, g.root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

Message screen_message() {
    Message m = screen_of_memory(g.dpi);
    int major = 0, minor = 0;
    if (g.randr_event >= 0 && XRRQueryVersion(g.dpy, &major, &minor) && (major > 1 || minor >= 5)) {
        int n = 0;
        XRRMonitorInfo *mons = XRRGetMonitors(g.dpy, g.root, True, &n);
        for (int i = 0; i < n && m.boxes.size() < lockcore::channel::kMaxMonitors; ++i) {
            Box b;
            if (clipped(mons[i].x, mons[i].y, mons[i].width, mons[i].height, b))
                m.boxes.push_back(b);
        }
        if (mons) XRRFreeMonitors(mons);
    }
    if (m.boxes.empty()) m.boxes.push_back(Box{0, 0, g.mem.width, g.mem.height});
    ::Window r, c;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    if (XQueryPointer(g.dpy, g.root, &r, &c, &rx, &ry, &wx, &wy, &mask)) {
        m.x = std::clamp(rx, -kMaxCoord, kMaxCoord);
        m.y = std::clamp(ry, -kMaxCoord, kMaxCoord);
    }
    return m;
}

void handle_screen_event(XEvent &ev) {
    if (g.randr_event < 0) return;
    if (ev.type == g.randr_event + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&ev);
        g.screen_due = true;
    } else if (ev.type == g.randr_event + RRNotify) {
        g.screen_due = true;
    }
}

void handle_screen_change() {
    g.screen_due = false;
    ::Window r;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    if (!XGetGeometry(g.dpy, g.root, &r, &x, &y, &w, &h, &border, &depth)) return;
    int width = static_cast<int>(w), height = static_cast<int>(h);
    if (width != g.mem.width || height != g.mem.height) {
        // Covered at once, black where nothing was drawn yet; the frames come in new memory.
        covers_resize(0, width, height);
        if (frame_make(width, height)) {
            if (!g.fallback) frame_show_all();
        } else if (!said_memory_short) {
            // The old memory stays, shown over the grown cover; the user is told why part of
            // the screen stays black, once however often it grows again.
            said_memory_short = true;
            std::fputs("sweetsav: not enough memory to draw on the whole grown screen; the rest is "
                       "black\n",
                       stderr);
        }
        g.repaint_due = true;
    }
    child_send(screen_message());
}
