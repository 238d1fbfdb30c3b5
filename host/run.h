// The one way to run the saver's entry, for sweetsav, its drawing process, the module for
// xscreensaver and the snapshot tool: the display from the factory, for the saver's own run the
// instance lock and the holder of the screen, then WINMAIN, whose message loop keeps to the
// run's hooks.
#pragma once
#include <string>

#include "host/skeleton.h"
#include "platform/backends/factory.h"

struct RUNOPTIONS {
    // Names the program in what it says on standard error.
    const char *lpszProgram = "sweetsav";
    // sweetsav's own command line: a run takes the instance lock and is handed to the holder of
    // the screen, and the holder's drawing process draws into its framebuffer. FALSE for a
    // tool's "/s".
    BOOL fEntry = FALSE;
    // The display, and a window given to draw on.
    plat::DisplayRequest display;
    // The loop's hooks (host/skeleton.h): the ticks counted, and a restart on a new size.
    BOOL (*pfnTick)(DWORD dwTicks) = nullptr;
    BOOL fRestartOnResize = FALSE;
    // What needs the X display, for the line said in a Wayland session without one (XWayland's
    // DISPLAY unset): "..., and <this> needs one".
    const char *lpszNeedsX = "its window";
    // No display: says so and gives the exit code. Null: "<program>: <reason>" and 1.
    int (*pfnNoDisplay)(const std::string &error) = nullptr;
    // The saver window could not be made. Null: the saver's own answer (StartFailed).
    int16_t (*pfnStartFailed)(void) = nullptr;
};

// Runs the command line as the saver's entry would, with the options; returns the exit code.
int RunSaver(const std::string &cmdline, const RUNOPTIONS &ro);
