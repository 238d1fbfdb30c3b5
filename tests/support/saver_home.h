// A home for a saver run as a child process: its configuration and runtime folders below a
// private folder, its control.ini, and the environment that points the program at them.
#pragma once
#include <map>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_password.h"

namespace sweet_test {

// HOME is the folder itself, XDG_CONFIG_HOME its config/ (with config/sweetsav/ made), and
// XDG_RUNTIME_DIR its run/; everything goes with the object.
class SaverHome {
  public:
    SaverHome();
    SaverHome(const SaverHome &) = delete;
    SaverHome &operator=(const SaverHome &) = delete;

    const std::string &path() const { return dir_.path(); }
    std::string config() const { return path() + "/config"; }
    std::string run() const { return path() + "/run"; }
    std::string ini() const { return config() + "/sweetsav/control.ini"; }

    // Writes control.ini as exactly this text.
    void write_ini(const std::string &text) const;
    // Writes control.ini as the saver's section with these lines (each ended by "\n").
    void write_settings(const std::string &section_lines) const;
    // The same, then the stored test password in the [ScreenSaver] section.
    void write_protected_settings(const std::string &section_lines = "PWProtected=1\n") const;

    // DISPLAY, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, HOME, and an empty WAYLAND_DISPLAY.
    std::map<std::string, std::string> env(const std::string &display) const;
    // The folders' variables set in this process's own environment, DISPLAY and WAYLAND_DISPLAY
    // unset: for a forked child about to exec the saver, which gets its display another way.
    void export_env() const;

  private:
    TempDir dir_;
};

}  // namespace sweet_test
