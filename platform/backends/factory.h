// The one place that picks the display a program runs on: X11 (a window of its own, or a window
// of another program to draw on), the holder's shared framebuffer, or the in-memory headless one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/backends/headless/headless.h"

namespace plat {

enum class DisplayKind { X11, Framebuffer, Headless };

struct DisplayRequest {
    DisplayKind kind = DisplayKind::X11;
    // X11: the server to connect to, which also becomes $DISPLAY; none: $DISPLAY as it is.
    std::optional<std::string> server;
    // X11: a window of another program (xscreensaver's) that the saver window draws on instead
    // of a window of its own; 0 is the root window.
    std::optional<unsigned long> adopt;
    // Framebuffer: the channel to the holder of the screen, which this process then owns.
    int holder_fd = -1;
    // Headless: the screen, its background and its clock.
    headless::Options headless;
    // The calendar time the run sees, which seeds the hearts; none: the real time.
    std::optional<int32_t> calendar_time;
};

// Makes the display asked for the backend in use. False, with the reason, when there is none to
// be had: no X display, no such window, no screen from the holder, a background image that
// cannot be read.
bool open_display(const DisplayRequest &r, std::string &error);

// The holder of the screen runs the drawing process with its channel as descriptor 3 and
// SWEETSAV_HOLDER_FD=3. The variable is always gone from the environment afterwards, so that
// nothing this process starts takes itself for the drawing process. No: it was not set. Yes:
// descriptor 3 is a local packet socket whose other end is this process's parent, of the same
// user, and the request now draws into the holder's framebuffer. Refused: it was set, but the
// descriptor is not that; the channel is not taken.
enum class HolderChild { No, Yes, Refused };
HolderChild holder_child_from_environment(DisplayRequest &r);

// Tells the holder that the right password was given, so that it lets the screen go; nothing
// when this process is not the drawing process.
void send_holder_verdict();

}  // namespace plat
