// Internal to the X11 backend: what a window tells the window manager about itself (its
// program's name and class, the machine it runs on, that it is a dialog of fixed size).
#pragma once
#include <X11/Xlib.h>

#include <string>

#include "platform/backends/backend.h"

namespace plat::x11 {

// The program's name and class ("sweetsav", "Sweetsav") for its dialogs and popups; the saver
// keeps its own class, by which the screen-saver daemons know it.
void set_wm_class(Display *dpy, ::Window w, NativeRole role, const std::string &class_name);
// WM_CLIENT_MACHINE, without which _NET_WM_PID says nothing, and the pid itself.
void set_client_machine_and_pid(Display *dpy, ::Window w, Atom net_wm_pid);
// A window of the dialog type, so that window managers offer it no maximise and keep it with
// its owner.
void set_dialog_type(Display *dpy, ::Window w, Atom net_wm_window_type, Atom dialog);
// Placed where the program puts it, and of one size: equal minimum and maximum. The place is
// the program's (PPosition), not one the user asked for (USPosition), so that a window manager
// may place the window by its own rules.
void set_fixed_size(Display *dpy, ::Window w, const Rect &r);
// Modal for the window it is transient for (a message box), before it is first mapped: the
// window manager keeps it above its owner.
void set_modal_state(Display *dpy, ::Window w, Atom net_wm_state, Atom modal);

}  // namespace plat::x11
