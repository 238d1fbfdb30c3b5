// The login manager over sd-bus: the session's Lock and Unlock signals, PrepareForSleep, and a
// delay inhibitor for sleep. Without a system bus or a login manager nothing here is used.
#include "tools/idle/logind.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/idle/bus_wait.h"

namespace idle {

namespace {

// Turns login manager signals into calls of the caller's handlers and owns the descriptor that
// delays sleep. logind_open connects, subscribes and takes the first delay lock; from then on the
// caller polls and calls logind_process, which runs the signal callbacks. Connection, handlers and
// lock are shared file state. Once the lock is released for a sleep, logind_hold_sleep has to take
// a new one for the next.
constexpr const char *kService = "org.freedesktop.login1";
constexpr const char *kManagerPath = "/org/freedesktop/login1";
constexpr const char *kManager = "org.freedesktop.login1.Manager";
constexpr const char *kSession = "org.freedesktop.login1.Session";

sd_bus *bus = nullptr;
LogindHandlers on{};
// -1 means no lock is held; taking and releasing both test it, so repeating either does nothing.
int sleep_fd = -1;

void say(const std::string &what) { std::fprintf(stderr, "sweetsav-idle: %s\n", what.c_str()); }

int lock_signal(sd_bus_message *, void *, sd_bus_error *) {
    if (on.lock) on.lock();
    return 0;
}

int unlock_signal(sd_bus_message *, void *, sd_bus_error *) {
    if (on.unlock) on.unlock();
    return 0;
}

int sleep_signal(sd_bus_message *m, void *, sd_bus_error *) {
    // sd-bus stores a "b" value in an int, so a bool here would be too small for what it writes.
    int now = 0;
    if (sd_bus_message_read(m, "b", &now) < 0) return 0;
    if (on.sleep) on.sleep(now != 0);
    return 0;
}

// The session this watcher belongs to: the one of the environment, of the process, or, for a
// user service outside every session, the user's graphical one.
std::string session_id() {
    const char *env = std::getenv("XDG_SESSION_ID");
    if (env && *env) return env;
    char *id = nullptr;
    // Process id 0 asks about the caller itself. Whichever lookup succeeds allocates id, which is
    // copied and then freed.
    if (sd_pid_get_session(0, &id) < 0 && sd_uid_get_display(getuid(), &id) < 0) return "";
    std::string s = id;
    std::free(id);
    return s;
}

std::string session_path(const std::string &id) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    std::string path;
    // Points into the reply, so the text is copied to path before the reply is dropped; a failed
    // call or read leaves path empty, which logind_open takes as no session.
    const char *p = nullptr;
    if (sd_bus_call_method(bus, kService, kManagerPath, kManager, "GetSession", &error, &reply, "s",
                           id.c_str()) >= 0 &&
        sd_bus_message_read(reply, "o", &p) >= 0)
        path = p;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return path;
}

}  // namespace

bool logind_open(const LogindHandlers &handlers) {
    on = handlers;
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
        say("no system bus: the saver starts when the X server says idle, not at lock or sleep");
        bus = nullptr;
        return false;
    }
    // A null slot ties the subscription to the connection, so there is no handle to keep or free.
    r = sd_bus_match_signal(bus, nullptr, kService, kManagerPath, kManager, "PrepareForSleep",
                            sleep_signal, nullptr);
    std::string id = session_id();
    std::string path = id.empty() ? "" : session_path(id);
    if (r < 0 || path.empty()) {
        say("no login session: the saver starts when the X server says idle, not at lock");
    } else {
        sd_bus_match_signal(bus, nullptr, kService, path.c_str(), kSession, "Lock", lock_signal,
                            nullptr);
        sd_bus_match_signal(bus, nullptr, kService, path.c_str(), kSession, "Unlock", unlock_signal,
                            nullptr);
    }
    logind_hold_sleep();
    return true;
}

int logind_fd() { return bus ? sd_bus_get_fd(bus) : -1; }

short logind_events() {
    int e = bus ? sd_bus_get_events(bus) : 0;
    return static_cast<short>(e < 0 ? 0 : e);
}

int logind_timeout_ms() { return bus_timeout_ms(bus); }

void logind_process() {
    if (!bus) return;
    // One call handles at most one message, and those already read from the socket would not make
    // the descriptor readable again, so the queue is emptied here.
    while (sd_bus_process(bus, nullptr) > 0) {}
}

void logind_hold_sleep() {
    if (!bus || sleep_fd >= 0) return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    // Close-on-exec keeps a saver started later from inheriting the lock and holding it past
    // logind_release_sleep. A failed copy gives -1, the same as no lock.
    int fd = -1;
    if (sd_bus_call_method(bus, kService, kManagerPath, kManager, "Inhibit", &error, &reply, "ssss",
                           "sleep", "sweetsav-idle", "Start the screen saver first",
                           "delay") >= 0 &&
        sd_bus_message_read(reply, "h", &fd) >= 0)
        // The reply owns its descriptor; the lock lasts as long as our copy.
        sleep_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
}

void logind_release_sleep() {
    if (sleep_fd < 0) return;
    close(sleep_fd);
    sleep_fd = -1;
}

void logind_close() {
    logind_release_sleep();
    if (bus) sd_bus_flush_close_unref(bus);
    bus = nullptr;
}

}  // namespace idle
