// The X11 display backend: ordinary windows for the configuration and its dialogs, drawing into
// a window of another program for xscreensaver, input, MIT-SHM.
// open() fails cleanly (null and a one-line reason) when there is no display to talk to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/backends/backend.h"

namespace plat::x11 {

// Connects to $DISPLAY. Null, with the reason in `error`, when DISPLAY is unset or the server
// refuses. Also makes SIGTERM, SIGINT and SIGHUP arrive as EventKind::Terminate.
std::unique_ptr<Backend> open(std::string &error);

// Connects to $DISPLAY to draw into a window of another program (xscreensaver's): the saver
// window adopts that X window instead of creating one, takes its size as the screen's, starts
// on its _SCREENSAVER_SCREENSHOT picture or black, never grabs and never takes input. Null,
// with the reason, when there is no display or no such window.
std::unique_ptr<Backend> open_adopting(unsigned long window, std::string &error);

// A window id as xscreensaver writes it: decimal or 0x-hex. False for anything else or 0.
bool parse_window_id(std::string_view text, unsigned long &id);

// The root window of $DISPLAY's default screen (0 when there is no display).
unsigned long default_root_window();

// In adopting mode a change of the window's size arrives as an EventKind::Resize of the saver
// window, once per change since the saver window last adopted it.

// What the backend has sent the server, for the benchmark: Backend::present_stats, or nothing
// counted for another backend.
using Stats = PresentStats;
Stats stats(Backend &b);

}  // namespace plat::x11
