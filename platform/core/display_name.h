// Internal to the stand-in: one name for each display, however its environment spells it, for
// the instance lock (one saver per display). The program never includes this.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// An X display name, [protocol/][host]:display[.screen], as "host:display.screen": the screen 0
// when none is given, numbers without leading zeros, the host in lower case without IPv6
// brackets, and a local display's host empty (":0", ":0.0", "unix:0.0" and "unix/:0" are all
// ":0.0"; "localhost:0" is a TCP display, "localhost:0.0"). Empty when it is no display name.
std::string canonical_x11_display(std::string_view name);

// A Wayland display: the path of its socket, a relative name taken in the runtime folder, with
// repeated slashes and "." steps gone. Empty when the name is empty, or relative without a
// runtime folder to take it in.
std::string canonical_wayland_display(std::string_view name, std::string_view runtime_dir);

// The display this process runs its saver on, from the environment, as a file name's part:
// "wayland-..." when WAYLAND_DISPLAY is set, else "x11-..." for DISPLAY; empty when neither
// is set. Characters outside [A-Za-z0-9._:-] are written %XX, so that the part holds no "/"
// and two displays never share it; a part too long for a file name becomes a hash of it.
std::string display_lock_part();

}  // namespace plat
