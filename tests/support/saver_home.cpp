// The saver home of the tests' child processes: folders made once, control.ini written on
// request, the environment handed out as a map or set in this process.
#include "tests/support/saver_home.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

namespace sweet_test {

SaverHome::SaverHome() {
    for (const std::string &d : {config(), config() + "/sweetsav", run()}) ::mkdir(d.c_str(), 0700);
}

void SaverHome::write_ini(const std::string &text) const { std::ofstream(ini()) << text; }

void SaverHome::write_settings(const std::string &section_lines) const {
    write_ini("[ScreenSaver.Sweetsav]\n" + section_lines);
}

void SaverHome::write_protected_settings(const std::string &section_lines) const {
    write_ini("[ScreenSaver.Sweetsav]\n" + section_lines +
              "[ScreenSaver]\nPassword=" + kStoredTestPassword + "\n");
}

std::map<std::string, std::string> SaverHome::env(const std::string &display) const {
    return {{"DISPLAY", display},
            {"XDG_CONFIG_HOME", config()},
            {"XDG_RUNTIME_DIR", run()},
            {"HOME", path()},
            {"WAYLAND_DISPLAY", ""}};
}

void SaverHome::export_env() const {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run().c_str(), 1);
    ::setenv("HOME", path().c_str(), 1);
}

}  // namespace sweet_test
