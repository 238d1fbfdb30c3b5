// The one place that picks the display a program runs on: X11 (a window of its own, a window of
// another program to draw on, or a window inside the guard's) or the in-memory headless screen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/backends/headless/headless.h"

namespace plat {

enum class DisplayKind { X11, Headless };

struct DisplayRequest {
    DisplayKind kind = DisplayKind::X11;
    // X11: the server to connect to, which also becomes $DISPLAY; none: $DISPLAY as it is.
    std::optional<std::string> server;
    // X11: a window of another program (xscreensaver's) that the saver window draws on instead
    // of a window of its own; 0 is the root window.
    std::optional<unsigned long> adopt;
    // X11, for the guard's child: the guard's window, inside which the saver window is made,
    // and the channel that brings the input.
    unsigned long guard_window = 0;
    int guard_fd = -1;
    // Headless: the screen, its background and its clock.
    headless::Options headless;
    // The calendar time the run sees, which seeds the hearts; none: the real time.
    std::optional<int32_t> calendar_time;
};

// Makes the display asked for the backend in use. False, with the reason, when there is none to
// be had: no X display, no such window, a background image that cannot be read.
bool open_display(const DisplayRequest &r, std::string &error);

// The guard names its window and its channel to its child in the environment
// (SWEETSAV_GUARD_WINDOW, SWEETSAV_GUARD_FD). No: not the guard's child. Yes: the request now
// draws inside the guard's window, and the variables are gone from the environment, so that
// nothing this process starts takes itself for the guard's child. Malformed: they are set, but
// not as the guard sets them.
enum class GuardChild { No, Yes, Malformed };
GuardChild guard_child_from_environment(DisplayRequest &r);

// Tells the guard that the right password was given, so that it lets the screen go; nothing
// when this process is not the guard's child.
void send_guard_verdict();

}  // namespace plat
