// One name for each display, for the instance lock: X display names as the X library reads them
// (the last "/" ends the protocol, the last ":" the host), Wayland sockets as paths.
#include "platform/core/display_name.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

// A display or screen number: decimal digits only, as many leading zeros as like.
bool parse_number(std::string_view s, unsigned long &out) {
    if (s.empty()) return false;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    if (s.size() > 9) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// The display's name made safe for a file name, and one to one: no "/", no ".." alone.
std::string file_name_part(std::string_view prefix, std::string_view name) {
    std::string out(prefix);
    for (unsigned char c : name) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == ':' || c == '-';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    // A file name has at most 255 bytes; a socket path or host name can be longer once
    // escaped. "#" is escaped above, so a hash never reads as an escaped name.
    if (out.size() > 200) {
        uint64_t h = 14695981039346656037ull;  // FNV-1a
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        char hex[24];
        std::snprintf(hex, sizeof hex, "#%016llx", static_cast<unsigned long long>(h));
        out = std::string(prefix) + hex;
    }
    return out;
}

}  // namespace

std::string canonical_x11_display(std::string_view name) {
    std::string_view protocol;
    bool has_protocol = false;
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        protocol = name.substr(0, slash);
        has_protocol = true;
        name.remove_prefix(slash + 1);
    }
    size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) return {};
    std::string_view host = name.substr(0, colon), numbers = name.substr(colon + 1);
    size_t dot = numbers.find('.');
    unsigned long display = 0, screen = 0;
    if (!parse_number(numbers.substr(0, dot), display)) return {};
    if (dot != std::string_view::npos && !parse_number(numbers.substr(dot + 1), screen)) return {};

    // The local socket when the protocol or the host says "unix", or no host is named; TCP
    // otherwise, whichever of its protocol names is given.
    std::string prefix, h;
    bool local = (has_protocol && protocol == "unix") || host.empty() || host == "unix";
    if (!local) {
        h = lower(host);
        if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
        if (has_protocol && protocol != "tcp" && protocol != "inet" && protocol != "inet6")
            prefix = std::string(protocol) + "/";
    }
    return prefix + h + ":" + std::to_string(display) + "." + std::to_string(screen);
}

std::string canonical_wayland_display(std::string_view name, std::string_view runtime_dir) {
    if (name.empty()) return {};
    std::string path;
    if (name.front() == '/') {
        path = name;
    } else {
        if (runtime_dir.empty() || runtime_dir.front() != '/') return {};
        path = std::string(runtime_dir) + "/" + std::string(name);
    }
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string_view step(path.data() + i, end - i);
        if (!step.empty() && step != ".") {
            out += '/';
            out += step;
        }
        i = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::string display_lock_part() {
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string path = canonical_wayland_display(wayland, runtime ? runtime : "");
        return file_name_part("wayland-", path.empty() ? std::string_view(wayland) : path);
    }
    const char *x11 = std::getenv("DISPLAY");
    if (x11 && *x11) {
        std::string canonical = canonical_x11_display(x11);
        // A name that is none stays as it is: the saver will not get that display anyway.
        return file_name_part("x11-", canonical.empty() ? std::string_view(x11) : canonical);
    }
    return {};
}

}  // namespace plat
