// What the holder's tests share: a run of sweetsav-guard with the fake drawing process on a
// display of the test's own, the drawer's log, a live client behind the lock that changes colour
// and counts the keys it gets, and looks at the screen.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "tests/support/live_client.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace holder_test {

using namespace std::chrono;

// The fake drawer's colours, in the order it takes them (one more after each key press).
constexpr uint32_t kDrawerColours[] = {0x2A5FC3, 0xC35F2A, 0x5FC32A, 0x8E2AC3};
// Its echo square: 32 x 32, 16 pixels from the bottom right corner, in the colour it found at
// (0, 0) of the first picture it was given.
constexpr int kEchoInset = 16 + 16;

// The live client, as no window manager places it, changing colour every 50 ms once told.
class LiveClient : public sweet_test::LiveClient {
  public:
    explicit LiveClient(const std::string &display)
        : sweet_test::LiveClient(display, sweet_test::LiveClientOptions{true, 50}) {}
};

// One pixel of the screen as the root shows it, 0xRRGGBB (0xFFFFFFFF when it cannot be read).
inline uint32_t RootPixel(Display *dpy, int x, int y) {
    XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
}

// Whether any pixel of the live client's square shows one of its live colours.
inline bool ShowsTheLiveClient(Display *dpy) {
    return sweet_test::live_client_shows(dpy).value_or(false);
}

inline unsigned Keycode(Display *dpy, const char *keysym) {
    return XKeysymToKeycode(dpy, XStringToKeysym(keysym));
}

// The holder's covers: the mapped windows of its class on the root's stack and inside the
// composite overlay (found through a connection of its own, which lets go of it at once).
inline std::vector<::Window> Covers(Display *dpy, const std::string &display) {
    std::vector<::Window> out =
        sweet_test::windows_of_class_below(dpy, DefaultRootWindow(dpy), "WindowsScreenSaverClass");
    if (Display *other = XOpenDisplay(display.c_str())) {
        ::Window overlay = XCompositeGetOverlayWindow(other, DefaultRootWindow(other));
        XCompositeReleaseOverlayWindow(other, DefaultRootWindow(other));
        XCloseDisplay(other);
        if (overlay)
            for (::Window w : sweet_test::windows_of_class_below(dpy, overlay, "WindowsScreenSaverClass"))
                out.push_back(w);
    }
    return out;
}

// A home for one run: the settings file with the stored form of "pw1", and the drawer's log.
class HolderRun {
  public:
    HolderRun() {
        ini_ = home_.ini();
        log_ = home_.path() + "/drawer.log";
        home_.write_protected_settings();
    }

    // Starts the holder on `display` with the fake drawer; `env` adds to the drawer's settings.
    void Start(const std::string &display, bool protect,
               std::map<std::string, std::string> env = {}) {
        env["DISPLAY"] = display;
        env["FAKE_DRAWER_LOG"] = log_;
        // libxkbcommon-x11 copies atom names with strndup from replies that hold them without a
        // terminating zero, which is right, but which the address checker's strict string
        // checks report.
        if (const char *asan = std::getenv("ASAN_OPTIONS"))
            env["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
        holder_ = std::make_unique<sweet_test::Child>(
            std::vector<std::string>{sweet_test::build_path("sweetsav-guard"),
                                     sweet_test::build_path("tests/fake_drawer"), ini_, "-1",
                                     protect ? "1" : "0"},
            env);
    }

    sweet_test::Child &holder() { return *holder_; }

    std::vector<std::string> Log() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The log's lines that begin with `prefix`.
    std::vector<std::string> Lines(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const std::string &l : Log())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    bool WaitForLine(const std::string &line, milliseconds timeout = seconds(5)) const {
        return sweet_test::wait_until(
            [&] {
                for (const std::string &l : Log())
                    if (l == line) return true;
                return false;
            },
            timeout);
    }
    size_t Count(const std::string &prefix) const { return Lines(prefix).size(); }

  private:
    sweet_test::SaverHome home_;
    std::string ini_, log_;
    std::unique_ptr<sweet_test::Child> holder_;
};

// The screen shows the drawer's colour `index` at its centre.
inline bool ShowsDrawer(Display *dpy, int width, int height, size_t index = 0) {
    return RootPixel(dpy, width / 2, height / 2) == kDrawerColours[index];
}

inline std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%06X", v);
    return b;
}

}  // namespace holder_test
