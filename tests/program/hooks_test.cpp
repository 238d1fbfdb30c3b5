// The program's hooks and their one reset: whichever part's reset entry a test calls, every
// routine reached through a pointer is the program's own again, or none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "settings/settings.h"

namespace {

// Stand-ins of each signature, told apart from the program's own by their address.
int16_t OtherGate(HWND) { return 1; }
int16_t OtherConfigure(HINSTANCE, BOOL) { return 0; }
LRESULT OtherSaverProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL OtherTick(DWORD) { return TRUE; }
// The test itself calls none of these routines, so the values they return play no part in its
// outcome.
int16_t OtherStartFailed(void) { return 7; }
void OtherOverride(void) {}
void OtherAccepted(void) {}
DWORD OtherCheckStart(LPCSTR) { return 1; }
int16_t OtherCheckResult(DWORD) { return LOGIN_CHECK_RIGHT; }

// One row for one pointer. Both functions work on the global pointer itself and hold no state, so
// a single list serves all the resets.
struct Hook {
    const char *name;
    std::function<void()> set_other;
    std::function<bool()> is_own;  // the program's own routine, or none where it has none
};

// A hook is covered only if it has a row here. Four rows compare with the program's default
// routine, the other five with nullptr, because those hooks are empty after a reset.
std::vector<Hook> every_hook() {
    return {
        {"pfnPasswordGate", [] { pfnPasswordGate = OtherGate; },
         [] { return pfnPasswordGate == fnGetPassword; }},
        {"pfnConfigureDialog", [] { pfnConfigureDialog = OtherConfigure; },
         [] { return pfnConfigureDialog == DoConfigureDialog; }},
        {"lpfnSaverProc", [] { lpfnSaverProc = OtherSaverProc; },
         [] { return lpfnSaverProc == ScreenSaverProc; }},
        {"pfnTickHook", [] { pfnTickHook = OtherTick; }, [] { return pfnTickHook == nullptr; }},
        {"pfnStartFailed", [] { pfnStartFailed = OtherStartFailed; },
         [] { return pfnStartFailed == StartFailed; }},
        {"pfnSettingsOverride", [] { pfnSettingsOverride = OtherOverride; },
         [] { return pfnSettingsOverride == nullptr; }},
        {"pfnPasswordAccepted", [] { pfnPasswordAccepted = OtherAccepted; },
         [] { return pfnPasswordAccepted == nullptr; }},
        {"pfnLoginCheckStart", [] { pfnLoginCheckStart = OtherCheckStart; },
         [] { return pfnLoginCheckStart == nullptr; }},
        {"pfnLoginCheckResult", [] { pfnLoginCheckResult = OtherCheckResult; },
         [] { return pfnLoginCheckResult == nullptr; }},
    };
}

// Crosses five resets with nine hooks, 45 checks in all, so a reset that restores only some of the
// hooks fails.
TEST(Hooks, EveryPartsResetPutsEveryHookBack) {
    const struct {
        const char *name;
        void (*reset)(void);
    } resets[] = {
        {"ResetHooks", ResetHooks},       {"ResetHost", ResetHost},
        {"ResetSettings", ResetSettings}, {"ResetUnlock", ResetUnlock},
        {"ResetPassword", ResetPassword},
    };
    const std::vector<Hook> hooks = every_hook();
    for (const auto &r : resets) {
        // Set afresh for each reset, since the one before has put the hooks back and the next
        // would otherwise pass without doing anything.
        for (const Hook &h : hooks) h.set_other();
        // Proves the starting state: a hook already at its own value would make the check after
        // the reset meaningless, so the test stops here.
        for (const Hook &h : hooks) ASSERT_FALSE(h.is_own()) << h.name << " was not set";
        r.reset();
        // EXPECT carries on after a failure, so one run names every reset and hook pair that is
        // wrong.
        for (const Hook &h : hooks)
            EXPECT_TRUE(h.is_own()) << r.name << " left " << h.name << " set to another routine";
    }
}

}  // namespace
