// The Wayland tests' two outputs, their backgrounds, and what a screenshot of them shows: the
// bare desktop, or hearts over its frozen image.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "tests/support/sway.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_password.h"
#include "tests/support/xvfb.h"

namespace sweet_test {

// The settings of a run in home: protected or not, with the stored form of "pw1".
inline void write_settings(const TempDir &home, bool protect) {
    std::string folder = home.path() + "/config/sweetsav";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/control.ini")
        << "[ScreenSaver.Sweetsav]\nPWProtected=" << (protect ? 1 : 0)
        << "\n[ScreenSaver]\nPassword=" << kStoredTestPassword << "\n";
}

// sweetsav /s on the compositor, by its socket's absolute path, with no X display.
inline std::unique_ptr<Child> start_saver(const Sway &sway, const TempDir &home,
                                          std::map<std::string, std::string> env = {}) {
    std::string bin = std::getenv("SWEETSAV_BINARY_DIR");
    env.insert({{"WAYLAND_DISPLAY", sway.socket()},
                {"DISPLAY", ""},
                {"XDG_CONFIG_HOME", home.path() + "/config"},
                {"XDG_RUNTIME_DIR", home.path() + "/run"},
                {"HOME", home.path()}});
    return std::make_unique<Child>(std::vector<std::string>{bin + "/sweetsav", "/s"}, env);
}

// The two outputs side by side, each with a background of its own that the saver must freeze.
struct Output {
    int x, y, w, h;
    uint32_t bg;
};
constexpr Output kOutputs[] = {{0, 0, 800, 600, 0x204060}, {800, 0, 640, 480, 0x603020}};

inline const char kConfig[] =
    "output HEADLESS-1 resolution 800x600 position 0 0 bg #204060 solid_color\n"
    "output HEADLESS-2 resolution 640x480 position 800 0 bg #603020 solid_color\n";

// How much of an output is its background, and how much is something else than the background
// and black (the hearts, their shadows and sayings).
struct Look {
    double background = 0, drawn = 0;
};

inline Look look(const Shot &s, const Output &o) {
    size_t bg = 0, drawn = 0, all = 0;
    for (int y = o.y; y < o.y + o.h && y < s.height; ++y)
        for (int x = o.x; x < o.x + o.w && x < s.width; ++x) {
            uint32_t p = s.at(x, y);
            ++all;
            if (p == o.bg)
                ++bg;
            else if (p != 0)
                ++drawn;
        }
    if (!all) return {};
    return {static_cast<double>(bg) / all, static_cast<double>(drawn) / all};
}

inline bool desktop(const Shot &s) {
    return s.width >= 1440 &&
           std::all_of(std::begin(kOutputs), std::end(kOutputs),
                       [&](const Output &o) { return look(s, o).background == 1; });
}

// Hearts over the frozen desktop: most of the output still shows its background (not black), and
// a part of it is drawn over.
inline bool hearts(const Shot &s) {
    return s.width >= 1440 &&
           std::all_of(std::begin(kOutputs), std::end(kOutputs), [&](const Output &o) {
               Look l = look(s, o);
               return l.background > 0.4 && l.background < 0.995 && l.drawn > 0.005;
           });
}

}  // namespace sweet_test
