// The display a program asked for, made and installed as the backend in use: the X11 kinds by
// the calls of platform/backends/x11/x11.h, the headless one by plat::headless::install.
#include "platform/backends/factory.h"

#include <cstdlib>
#include <memory>

#include "platform/backends/x11/x11.h"

namespace plat {

namespace {

std::unique_ptr<Backend> open_x11(const DisplayRequest &r, std::string &error) {
    if (r.server) ::setenv("DISPLAY", r.server->c_str(), 1);
    if (r.guard_window) return x11::open_guarded(r.guard_window, r.guard_fd, error);
    if (r.adopt) return x11::open_adopting(*r.adopt, error);
    return x11::open(error);
}

}  // namespace

bool open_display(const DisplayRequest &r, std::string &error) {
    if (r.kind == DisplayKind::Headless) {
        if (!headless::install(r.headless, &error)) return false;
    } else {
        std::unique_ptr<Backend> b = open_x11(r, error);
        if (!b) return false;
        set_backend(std::move(b));
    }
    if (r.calendar_time) set_calendar_time(r.calendar_time);
    return true;
}

GuardChild guard_child_from_environment(DisplayRequest &r) {
    const char *fd = std::getenv("SWEETSAV_GUARD_FD");
    const char *window = std::getenv("SWEETSAV_GUARD_WINDOW");
    if (!fd || !window) return GuardChild::No;
    // The guard always hands the channel over as descriptor 3.
    unsigned long id = 0;
    if (std::string(fd) != "3" || !x11::parse_window_id(window, id)) return GuardChild::Malformed;
    ::unsetenv("SWEETSAV_GUARD_FD");
    ::unsetenv("SWEETSAV_GUARD_WINDOW");
    r.kind = DisplayKind::X11;
    r.guard_window = id;
    r.guard_fd = 3;
    return GuardChild::Yes;
}

void send_guard_verdict() { x11::send_verdict(); }

}  // namespace plat
