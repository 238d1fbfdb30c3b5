// What the benchmarks share: the saver started on a fresh headless screen, in a home of its own
// that goes at exit with whatever the saver wrote there.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/core/window_internal.h"

namespace bench {

// The saver on a fresh headless screen of w x h: the core and the program reset, control.ini
// holding the saver's section with `settings` (none written when empty: the defaults), and the
// calendar time fixed when one is given. The display, or null when the saver did not start.
plat::headless::Display *start_headless_saver(int w, int h, const std::string &settings = "",
                                              std::optional<int32_t> calendar = std::nullopt);

// The same with the default settings; the saver's window.
HWND make_saver(int w, int h);

}  // namespace bench
