// The compositor's idle timer for the idle watcher in a Wayland session: ext_idle_notifier_v1, or
// org_kde_kwin_idle where that is all there is, on the session's seat.
#pragma once
#include <string>

namespace idle {

// Connects to the compositor of WAYLAND_DISPLAY and asks for word after `ms` milliseconds
// without input on its seat; false, with the reason in `error`, when there is no compositor, no
// seat or neither protocol. `idled` is called once each idle period.
bool wayland_open(unsigned ms, void (*idled)(), std::string &error);
// The protocol in use ("ext_idle_notifier_v1" or "org_kde_kwin_idle").
const char *wayland_protocol();
// The descriptor to poll for reading.
int wayland_fd();
// Sends what is queued, before the poll.
void wayland_flush();
// Reads and handles what the compositor sent; false when the connection is lost.
bool wayland_process();
// Starts the idle time afresh from now, as input would (after a saver has ended).
void wayland_restart();
// While held, no idle period is counted; let go, a fresh one starts.
void wayland_hold(bool held);
void wayland_close();

}  // namespace idle
