// The X11 display backend: real windows, input, grabs, the screen's image, MIT-SHM.
// open() fails cleanly (null and a message) when there is no display to talk to.
#pragma once
#include <memory>
#include <string>

#include "platform/backends/backend.h"

namespace plat::x11 {

std::unique_ptr<Backend> open(std::string &error);

}  // namespace plat::x11
