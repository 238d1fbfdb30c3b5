// The Linux entry: joins the arguments into the command line the saver's entry expects,
// sets up the display, and returns the entry's exit code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/skeleton.h"
#include "host/usage.h"
#include "platform/backends/x11/x11.h"
#include "platform/core/window_internal.h"
#include "settings/settings.h"

// On Wayland an X client cannot keep the keyboard from the other programs, so a saver that
// asks for a password there would only pretend to lock.
static bool WaylandWithPassword(void) {
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return false;
    hMainInstance = 1;
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    GetIniEntries();
    return GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile) != 0;
}

int main(int argc, char **argv) {
    if (AnswerUsage(argc, argv)) return 0;
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += argv[i];
    }
    bool run = !lstrcmpi(cmdline.c_str(), "/s") || !lstrcmpi(cmdline.c_str(), "-s") ||
               !lstrcmpi(cmdline.c_str(), "s");

    // A second saver ends quietly whatever the session: the first one holds the screen.
    HINSTANCE hPrev = run ? plat::acquire_instance_lock("sweetsav") : 0;
    if (run && !hPrev && WaylandWithPassword()) {
        std::fputs(
            "sweetsav: this is a Wayland session, where the saver cannot keep the keyboard from "
            "other programs, so with password protection on it does not start\n",
            stderr);
        return EXIT_NOLOCK;
    }

    std::string error;
    auto display = plat::x11::open(error);
    if (!display) {
        if (run)
            std::fprintf(
                stderr, "sweetsav: %s; to get a picture without a display, use sweetsav-snapshot\n",
                error.c_str());
        else
            std::fprintf(stderr, "sweetsav: %s\n", error.c_str());
        return 1;
    }
    plat::set_backend(std::move(display));

    return WINMAIN(1, hPrev, cmdline.data(), SW_SHOWNORMAL);
}
