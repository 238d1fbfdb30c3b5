// The login manager's side of the idle watcher: the session's Lock and Unlock, the coming sleep,
// and the delay lock that holds the sleep back until the saver is up. All of it is optional.
#pragma once

namespace idle {

struct LogindHandlers {
    void (*lock)();           // the session is to be locked (loginctl lock-session)
    void (*unlock)();         // the session was unlocked by its manager (loginctl unlock-session)
    void (*sleep)(bool now);  // true: the machine is about to sleep; false: it woke up
};

// Connects to the system bus and listens; false, with one line on stderr, when there is no
// login manager: the watcher then works on the X timer alone.
bool logind_open(const LogindHandlers &handlers);
// The descriptor to poll, the events to poll it for and the longest wait in milliseconds
// (-1: none); -1 when logind_open failed.
int logind_fd();
short logind_events();
int logind_timeout_ms();
// Handles what the bus has delivered; calls the handlers.
void logind_process();
// Holds the coming sleep back (a delay inhibitor) and lets it go on again.
void logind_hold_sleep();
void logind_release_sleep();
void logind_close();

}  // namespace idle
