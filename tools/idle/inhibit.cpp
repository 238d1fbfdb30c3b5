// org.freedesktop.ScreenSaver over sd-bus, at /org/freedesktop/ScreenSaver and /ScreenSaver:
// Inhibit(application, reason) gives a cookie, UnInhibit(cookie) takes it back, and a caller
// that leaves the bus gives back all of its cookies. Only the caller that took a cookie can give
// it back.
#include "tools/idle/inhibit.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "tools/idle/bus_wait.h"

namespace idle {

namespace {

constexpr const char *kName = "org.freedesktop.ScreenSaver";
constexpr const char *kInterface = "org.freedesktop.ScreenSaver";

sd_bus *bus = nullptr;
void (*on_held)(bool) = nullptr;
std::map<uint32_t, std::string> cookies;  // cookie -> the unique bus name of its caller
uint32_t last_cookie = 0;

void say(const std::string &what) { std::fprintf(stderr, "sweetsav-idle: %s\n", what.c_str()); }

void forget(std::map<uint32_t, std::string>::iterator it) {
    cookies.erase(it);
    if (cookies.empty() && on_held) on_held(false);
}

int inhibit(sd_bus_message *m, void *, sd_bus_error *) {
    const char *application = nullptr, *reason = nullptr;
    int r = sd_bus_message_read(m, "ss", &application, &reason);
    if (r < 0) return r;
    const char *sender = sd_bus_message_get_sender(m);
    if (!sender) return -EINVAL;
    // Never 0, which callers take for "none", and never one still held.
    do {
        ++last_cookie;
    } while (last_cookie == 0 || cookies.count(last_cookie));
    bool first = cookies.empty();
    cookies[last_cookie] = sender;
    if (first && on_held) on_held(true);
    return sd_bus_reply_method_return(m, "u", last_cookie);
}

int uninhibit(sd_bus_message *m, void *, sd_bus_error *error) {
    uint32_t cookie = 0;
    int r = sd_bus_message_read(m, "u", &cookie);
    if (r < 0) return r;
    const char *sender = sd_bus_message_get_sender(m);
    auto it = cookies.find(cookie);
    if (it == cookies.end() || !sender || it->second != sender)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "This caller holds no inhibition with that cookie");
    forget(it);
    return sd_bus_reply_method_return(m, "");
}

// A caller's unique name has gone from the bus: its cookies go with it.
int name_owner_changed(sd_bus_message *m, void *, sd_bus_error *) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0 || *new_owner) return 0;
    for (auto it = cookies.begin(); it != cookies.end();) {
        auto next = std::next(it);
        if (it->second == old_owner) forget(it);
        it = next;
    }
    return 0;
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnInhibit", "u", "", uninhibit, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

}  // namespace

bool inhibit_open(void (*held)(bool on)) {
    on_held = held;
    if (sd_bus_open_user(&bus) < 0) {
        bus = nullptr;
        say("no session bus: programs cannot hold the saver off through " + std::string(kName));
        return false;
    }
    // Everything is in place before the name is asked for, so no call finds it half made.
    int r = sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameOwnerChanged", name_owner_changed,
                                nullptr);
    for (const char *path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"})
        if (r >= 0) r = sd_bus_add_object_vtable(bus, nullptr, path, kInterface, kVtable, nullptr);
    // Queued behind another owner, the name comes to the watcher when that one lets it go.
    if (r >= 0) r = sd_bus_request_name(bus, kName, SD_BUS_NAME_QUEUE);
    if (r < 0) {
        say("cannot serve " + std::string(kName) + " on the session bus");
        sd_bus_flush_close_unref(bus);
        bus = nullptr;
        return false;
    }
    if (r == 0)
        say("another program answers " + std::string(kName) +
            " on the session bus; the watcher takes it over when that one ends");
    return true;
}

int inhibit_fd() { return bus ? sd_bus_get_fd(bus) : -1; }

short inhibit_events() {
    int e = bus ? sd_bus_get_events(bus) : 0;
    return static_cast<short>(e < 0 ? 0 : e);
}

int inhibit_timeout_ms() { return bus_timeout_ms(bus); }

void inhibit_process() {
    if (!bus) return;
    int r;
    while ((r = sd_bus_process(bus, nullptr)) > 0) {}
    if (r >= 0) return;
    // The bus has gone (its daemon ended): so have the callers and their cookies. A closed
    // connection would only wake the poll again and again.
    say("lost the session bus: programs cannot hold the saver off through " + std::string(kName));
    sd_bus_flush_close_unref(bus);
    bus = nullptr;
    if (!cookies.empty() && on_held) on_held(false);
    cookies.clear();
}

void inhibit_close() {
    if (!bus) return;
    sd_bus_release_name(bus, kName);
    sd_bus_flush_close_unref(bus);
    bus = nullptr;
    cookies.clear();
}

}  // namespace idle
