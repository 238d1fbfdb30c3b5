// The runner: sets up what the saver's entry expects of the system (the display, the instance
// lock, the guard), hands the run's hooks to the message loop, and calls WINMAIN.
#include "host/run.h"

#include <cstdio>
#include <cstdlib>

#include "host/guard_handover.h"
#include "password/password.h"
#include "platform/core/window_internal.h"

namespace {

int SayNoDisplay(const char *lpszProgram, const std::string &error, BOOL fHint) {
    std::fprintf(stderr, "%s: %s%s\n", lpszProgram, error.c_str(),
                 fHint ? "; to get a picture without a display, use sweetsav-snapshot" : "");
    return 1;
}

}  // namespace

int RunSaver(const std::string &cmdline, const RUNOPTIONS &ro) {
    std::string line = cmdline;
    plat::DisplayRequest display = ro.display;
    HINSTANCE hPrev = 0;
    BOOL fHint = FALSE;

    if (ro.fEntry && IsRunSwitch(line.c_str())) {
        // The guard holds the lock of the run that it started this copy for.
        plat::GuardChild child = plat::guard_child_from_environment(display);
        if (child != plat::GuardChild::No) {
            // For the tests of the guard: a saver that dies as soon as it starts.
            const char *abort_now = std::getenv("SWEETSAV_TEST_CHILD_ABORT");
            if (abort_now && *abort_now == '1') std::abort();
            if (child == plat::GuardChild::Malformed) {
                std::fputs("sweetsav: the guard's channel is not as expected\n", stderr);
                return 1;
            }
            pfnPasswordAccepted = plat::send_guard_verdict;
        } else {
            // A second saver ends quietly whatever the session: the first one holds the screen.
            hPrev = plat::acquire_instance_lock("sweetsav");
            if (!hPrev && WaylandWithPassword()) {
                std::fputs(
                    "sweetsav: this is a Wayland session, where the saver cannot keep the "
                    "keyboard from other programs, so with password protection on it does not "
                    "start\n",
                    stderr);
                return EXIT_NOLOCK;
            }
            // A protected run: the guard takes over this process and the lock.
            if (!hPrev && ProtectionOn()) return RunGuard();
            fHint = TRUE;
        }
    }

    std::string error;
    if (!plat::open_display(display, error))
        return ro.pfnNoDisplay ? ro.pfnNoDisplay(error)
                               : SayNoDisplay(ro.lpszProgram, error, fHint);

    pfnTickHook = ro.pfnTick;
    fRestartOnResize = ro.fRestartOnResize;
    if (ro.pfnStartFailed) pfnStartFailed = ro.pfnStartFailed;
    return WINMAIN(1, hPrev, line.data(), SW_SHOWNORMAL);
}
