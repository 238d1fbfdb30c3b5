// The runner: sets up what the saver's entry expects of the system (the display, the instance
// lock, the holder of the screen), hands the run's hooks to the message loop, and calls WINMAIN.
#include "host/run.h"

#include <cstdio>
#include <cstdlib>

#include "host/guard_handover.h"
#include "password/password.h"
#include "platform/backends/framebuffer/framebuffer.h"
#include "platform/core/runtime.h"

namespace {

// The login password is checked by the holder, the process trusted with the verdict.
DWORD StartHolderCheck(LPCSTR szEntry) { return plat::framebuffer::start_check(szEntry); }

int16_t HolderCheckResult(DWORD dwSerial) {
    std::optional<uint8_t> r = plat::framebuffer::check_result(dwSerial);
    return r ? static_cast<int16_t>(*r) : LOGIN_CHECK_PENDING;
}

// A Wayland session whose X display (XWayland's, in DISPLAY) is not there, while an X display is
// what the run asks for: the reason is the session, not a missing setting.
BOOL NoXInWaylandSession(const plat::DisplayRequest &display) {
    if (display.kind != plat::DisplayKind::X11 || display.server) return FALSE;
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (!x || !*x) && wayland && *wayland;
}

int SayNoDisplay(const char *lpszProgram, const std::string &error) {
    std::fprintf(stderr, "%s: %s\n", lpszProgram, error.c_str());
    return 1;
}

}  // namespace

int RunSaver(const std::string &cmdline, const RUNOPTIONS &ro) {
    std::string line = cmdline;
    plat::DisplayRequest display = ro.display;
    BOOL fRestart = ro.fRestartOnResize;

    if (ro.fEntry && IsRunSwitch(line.c_str())) {
        // The drawing process of a run that the holder of the screen started, and holds the
        // lock of; anything else is a run of its own, which goes through the holder.
        if (plat::holder_child_from_environment(display) == plat::HolderChild::Yes) {
            // For the tests of the holder: a drawing process that dies as soon as it starts.
            const char *abort_now = std::getenv("SWEETSAV_TEST_CHILD_ABORT");
            if (abort_now && *abort_now == '1') std::abort();
            pfnPasswordAccepted = plat::send_holder_verdict;
            pfnLoginCheckStart = StartHolderCheck;
            pfnLoginCheckResult = HolderCheckResult;
            // A new screen from the holder (a monitor came or went) is a new saver window.
            fRestart = TRUE;
        } else {
            // A second saver ends quietly whatever the session: the first one holds the screen.
            if (plat::acquire_instance_lock("sweetsav")) return 0;
            // The holder takes over this process and the lock, and runs the drawing process; in a
            // Wayland session it locks through the compositor, or says why it cannot.
            return RunHolder(ProtectionOn());
        }
    }

    std::string error;
    if (NoXInWaylandSession(display)) {
        error = std::string("this Wayland session has no X display (DISPLAY is not set), and ") +
                ro.lpszNeedsX + " needs one";
        return ro.pfnNoDisplay ? ro.pfnNoDisplay(error) : SayNoDisplay(ro.lpszProgram, error);
    }
    if (!plat::open_display(display, error))
        return ro.pfnNoDisplay ? ro.pfnNoDisplay(error) : SayNoDisplay(ro.lpszProgram, error);

    pfnTickHook = ro.pfnTick;
    fRestartOnResize = fRestart;
    if (ro.pfnStartFailed) pfnStartFailed = ro.pfnStartFailed;
    // No copy runs before this one here: a second top-level run ended above, and the holder
    // keeps the lock for its drawing process.
    return WINMAIN(1, 0, line.data(), SW_SHOWNORMAL);
}
