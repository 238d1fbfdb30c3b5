// Placeholder until the X11 backend lands: there is no display to open.
#include "platform/backends/x11/x11.h"

namespace plat::x11 {
std::unique_ptr<Backend> open(std::string &error) {
    error = "no X11 backend in this build";
    return nullptr;
}
}  // namespace plat::x11
