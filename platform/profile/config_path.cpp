// Where profile files live: a bare name such as "control.ini" goes in the user's configuration
// folder, $XDG_CONFIG_HOME/sweetsav/, or ~/.config/sweetsav/ when that is unset, empty or relative.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/profile/profile.h"

namespace plat::profile {

namespace {

std::string absolute_env(const char *name) {
    const char *v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string config_home() {
    std::string xdg = absolute_env("XDG_CONFIG_HOME");
    if (!xdg.empty()) return xdg;
    std::string home = absolute_env("HOME");
    if (home.empty()) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            home = pw->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.config";
}

}  // namespace

// A name with a '/' is a path and used as it stands. Empty means there is nowhere to put it.
std::string resolve_path(const char *file_name) {
    if (!file_name || !*file_name) return {};
    if (std::strchr(file_name, '/')) return file_name;
    if (!std::strcmp(file_name, ".") || !std::strcmp(file_name, "..")) return {};
    std::string home = config_home();
    if (home.empty()) return {};
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + "/sweetsav/" + file_name;
}

}  // namespace plat::profile
