// The benchmarks' headless saver: one home folder for the process, made at the first start and
// removed at exit, and the start-up the saver's entry point would do.
#include "benchmarks/common/headless_saver.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "host/skeleton.h"
#include "settings/settings.h"

namespace bench {
namespace {

const std::string &home() {
    static const struct Home {
        std::string path;
        Home() {
            char tmpl[] = "/tmp/sweetsav-bench-XXXXXX";
            if (char *made = mkdtemp(tmpl)) path = made;
        }
        ~Home() {
            if (!path.empty()) std::filesystem::remove_all(path);
        }
    } home;
    return home.path;
}

}  // namespace

plat::headless::Display *start_headless_saver(int w, int h, const std::string &settings,
                                              std::optional<int32_t> calendar) {
    const std::string &dir = home();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/sweetsav");
    if (!settings.empty())
        std::ofstream(dir + "/sweetsav/control.ini") << "[ScreenSaver.Sweetsav]\n" << settings;
    plat::reset_core();
    plat::headless::Options o;
    o.width = w;
    o.height = h;
    plat::headless::Display *d = plat::headless::install(o);
    if (calendar) plat::set_calendar_time(calendar);
    ResetHost();
    ResetSettings();
    hMainInstance = 1;
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    return d && AppInit(1, 0, SW_SHOWNORMAL, nullptr) ? d : nullptr;
}

HWND make_saver(int w, int h) {
    start_headless_saver(w, h);
    return hMainWindow;
}

}  // namespace bench
