// The display a program asked for, made and installed as the backend in use: the X11 kinds by
// the calls of platform/backends/x11/x11.h, the holder's framebuffer by
// platform/backends/framebuffer/framebuffer.h, the headless one by plat::headless::install.
#include "platform/backends/factory.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/backends/framebuffer/framebuffer.h"
#include "platform/backends/x11/x11.h"

namespace plat {

namespace {

constexpr int kHolderFd = 3;

std::unique_ptr<Backend> open_x11(const DisplayRequest &r, std::string &error) {
    if (r.server) ::setenv("DISPLAY", r.server->c_str(), 1);
    if (r.adopt) return x11::open_adopting(*r.adopt, error);
    return x11::open(error);
}

// Whether the descriptor is the holder's end of a channel: a local packet socket, connected to
// this process's parent, which runs as the same user. Anyone else could have handed it over
// with the variable, and must not get a run whose keys it decides.
bool is_channel_from_parent(int fd) {
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET)
        return false;
    sockaddr_storage addr{};
    len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        addr.ss_family != AF_UNIX)
        return false;
    ucred cred{};
    len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.pid == getppid() && cred.uid == getuid() && cred.pid > 1;
}

}  // namespace

bool open_display(const DisplayRequest &r, std::string &error) {
    if (r.kind == DisplayKind::Headless) {
        if (!headless::install(r.headless, &error)) return false;
    } else {
        std::unique_ptr<Backend> b = r.kind == DisplayKind::Framebuffer
                                         ? framebuffer::open(r.holder_fd, error)
                                         : open_x11(r, error);
        if (!b) return false;
        set_backend(std::move(b));
    }
    if (r.calendar_time) set_calendar_time(r.calendar_time);
    return true;
}

HolderChild holder_child_from_environment(DisplayRequest &r) {
    const char *fd = std::getenv("SWEETSAV_HOLDER_FD");
    if (!fd) return HolderChild::No;
    bool as_set = std::strcmp(fd, "3") == 0;
    ::unsetenv("SWEETSAV_HOLDER_FD");
    if (!as_set || !is_channel_from_parent(kHolderFd)) {
        // Whoever handed it over does not reach the holder through it either.
        if (fcntl(kHolderFd, F_GETFD) >= 0) fcntl(kHolderFd, F_SETFD, FD_CLOEXEC);
        return HolderChild::Refused;
    }
    // Nothing this process starts gets the channel.
    fcntl(kHolderFd, F_SETFD, FD_CLOEXEC);
    r.kind = DisplayKind::Framebuffer;
    r.holder_fd = kHolderFd;
    return HolderChild::Yes;
}

void send_holder_verdict() { framebuffer::send_verdict(); }

}  // namespace plat
