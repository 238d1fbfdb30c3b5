// The command line of sweetsav-hack: xscreensaver's conventions for naming the window to draw
// on, and the settings that one run may override. Kept apart from main so tests can parse.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hack {

constexpr size_t kLineMax = 29;  // as many characters as a line of the settings file keeps

struct Options {
    bool help = false, version = false;
    std::optional<std::string> display;   // --display, as xscreensaver's modules take it
    bool root = false;                    // --root: $XSCREENSAVER_WINDOW, else the root window
    std::optional<unsigned long> window;  // --window-id
    std::optional<unsigned> speed;        // milliseconds
    std::optional<bool> wipe, personalized;
    std::optional<std::string> line[3];  // code page 1252, at most kLineMax characters
};

// Parses the arguments (without the program name) with getopt_long_only. False, with a one-line
// reason, for a bad option or value.
bool parse(const std::vector<std::string> &args, Options &out, std::string &error);

// The window to draw on: the --window-id (also when --root is given), or for --root $XSCREENSAVER_WINDOW (decimal or
// 0x-hex) or 0 for the root window. False, with the reason, when no window is named or the
// variable holds no window id.
bool target_window(const Options &o, const char *xscreensaver_window, unsigned long &window,
                   std::string &error);

// Command-line text (UTF-8 where it is valid) as a line of the settings: code page 1252, no
// control characters, cut to kLineMax characters; what the code page lacks becomes '?'.
std::string line_text(std::string_view in);

extern const char kUsage[];

}  // namespace hack
