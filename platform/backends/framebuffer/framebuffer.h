// The drawing process's display: the program's windows composed into the framebuffer that the
// holder of the screen shares with it, input from the holder's channel (lockcore/channel.h).
// It connects to no display server.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/backends/backend.h"

namespace plat::framebuffer {

// Opens the display on the channel `fd` (this process then owns it): waits up to 10 s for the
// holder's first Screen and Keymap and maps the framebuffer. Null, with the reason, when they
// do not come, or come unusable.
std::unique_ptr<Backend> open(int fd, std::string &error);

// What the program tells the holder through the display in use; nothing when it is not one.
// The right password was given: the run may end.
void send_verdict();
// Asks the holder to check a typed entry (the login password); the serial to look for.
uint32_t start_check(std::string_view entry);
// The holder's answer to that check (lockcore::channel::CheckResultCode) once it came.
std::optional<uint8_t> check_result(uint32_t serial);

}  // namespace plat::framebuffer
