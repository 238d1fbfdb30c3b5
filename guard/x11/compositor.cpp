// The watch on compositing managers: the owner of a screen's _NET_WM_CM_S<n> selection, at the
// start and whenever it changes (XFixes); a change moves that screen's cover at once.
#include <X11/extensions/Xfixes.h>

#include <string>

#include "guard/holder.h"

namespace {

constexpr unsigned long kSelectionEvents = XFixesSetSelectionOwnerNotifyMask |
                                           XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask;

}  // namespace

void compositor_watch(Cover &c) {
    if (g.fixes_event < 0) {
        int ev = 0, err = 0, major = 2, minor = 0;
        g.fixes_event = XFixesQueryExtension(g.dpy, &ev, &err) ? ev : -2;
        if (g.fixes_event >= 0) XFixesQueryVersion(g.dpy, &major, &minor);
    }
    std::string name = "_NET_WM_CM_S" + std::to_string(c.screen);
    c.cm_atom = XInternAtom(g.dpy, name.c_str(), False);
    // Selected before the owner is asked, so that no change in between goes unheard.
    if (g.fixes_event >= 0) XFixesSelectSelectionInput(g.dpy, c.root, c.cm_atom, kSelectionEvents);
    c.composited = compositor_present(c);
}

bool compositor_present(const Cover &c) { return XGetSelectionOwner(g.dpy, c.cm_atom) != None; }

void handle_compositor(const XEvent &ev) {
    if (g.fixes_event < 0 || ev.type != g.fixes_event + XFixesSelectionNotify) return;
    const auto &s = reinterpret_cast<const XFixesSelectionNotifyEvent &>(ev);
    for (size_t i = 0; i < g.covers.size(); ++i) {
        Cover &c = g.covers[i];
        if (s.selection != c.cm_atom) continue;
        bool now = compositor_present(c);
        if (now == c.composited) return;
        c.composited = now;
        cover_renew(i);
        return;
    }
}
