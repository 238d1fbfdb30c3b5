// The Linux entry: joins the arguments into the command line the saver's entry expects,
// sets up the display, and returns the entry's exit code. A protected run is handed to the
// guard (sweetsav-guard), which holds the screen and runs this program again as its child.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/skeleton.h"
#include "host/usage.h"
#include "password/password.h"
#include "platform/backends/x11/x11.h"
#include "platform/core/window_internal.h"
#include "platform/profile/profile.h"
#include "settings/settings.h"

static BOOL ProtectionOn(void) {
    hMainInstance = 1;
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    GetIniEntries();
    return GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile) != 0;
}

// On Wayland an X client cannot keep the keyboard from the other programs, so a saver that
// asks for a password there would only pretend to lock.
static bool WaylandWithPassword(void) {
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return false;
    return ProtectionOn();
}

// The guard lies beside this program in the build tree, and in the helpers' folder once
// installed. It keeps the instance lock, whose descriptor it is told.
static int RunGuard(void) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string guard;
    if (n > 0) {
        self[n] = 0;
        std::string dir(self, std::string(self).rfind('/') + 1);
        guard = dir + "sweetsav-guard";
        if (access(guard.c_str(), X_OK) != 0) guard = dir + SWEETSAV_GUARD_FROM_BIN;
    }
    int lock = plat::instance_lock_fd();
    if (lock >= 0) fcntl(lock, F_SETFD, 0);
    std::string ini = plat::profile::resolve_path(szIniFile);
    std::string lock_text = std::to_string(lock);
    if (!guard.empty() && n > 0)
        execl(guard.c_str(), guard.c_str(), self, ini.c_str(), lock_text.c_str(),
              static_cast<char *>(nullptr));
    std::fprintf(stderr,
                 "sweetsav: password protection is on, but the screen could not be locked (%s "
                 "cannot be started)\n",
                 guard.empty() ? "sweetsav-guard" : guard.c_str());
    return EXIT_NOLOCK;
}

// Run by the guard: draws inside the guard's window and takes the input from its channel.
static int RunAsGuardsChild(const char *fd_text, const char *window_text, char *cmdline) {
    // For the tests of the guard: a saver that dies as soon as it starts.
    const char *abort_now = std::getenv("SWEETSAV_TEST_CHILD_ABORT");
    if (abort_now && *abort_now == '1') std::abort();
    unsigned long window = 0;
    std::string error;
    std::string fd_str = fd_text;
    if (fd_str != "3" || !plat::x11::parse_window_id(window_text, window)) {
        std::fputs("sweetsav: the guard's channel is not as expected\n", stderr);
        return 1;
    }
    unsetenv("SWEETSAV_GUARD_FD");
    unsetenv("SWEETSAV_GUARD_WINDOW");
    auto display = plat::x11::open_guarded(window, 3, error);
    if (!display) {
        std::fprintf(stderr, "sweetsav: %s\n", error.c_str());
        return 1;
    }
    plat::set_backend(std::move(display));
    pfnPasswordAccepted = plat::x11::send_verdict;
    return WINMAIN(1, 0, cmdline, SW_SHOWNORMAL);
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

    // The guard holds the lock of the run that it started this copy for.
    const char *guard_fd = std::getenv("SWEETSAV_GUARD_FD");
    const char *guard_window = std::getenv("SWEETSAV_GUARD_WINDOW");
    if (run && guard_fd && guard_window)
        return RunAsGuardsChild(guard_fd, guard_window, cmdline.data());

    // A second saver ends quietly whatever the session: the first one holds the screen.
    HINSTANCE hPrev = run ? plat::acquire_instance_lock("sweetsav") : 0;
    if (run && !hPrev && WaylandWithPassword()) {
        std::fputs(
            "sweetsav: this is a Wayland session, where the saver cannot keep the keyboard from "
            "other programs, so with password protection on it does not start\n",
            stderr);
        return EXIT_NOLOCK;
    }
    // A protected run: the guard takes over this process and the lock.
    if (run && !hPrev && ProtectionOn()) return RunGuard();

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
