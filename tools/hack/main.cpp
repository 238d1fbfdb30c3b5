// sweetsav-hack: the saver's window procedure as a display module of xscreensaver, drawing on the
// window it is given; no window of its own, no grabs, no input, no password. SIGTERM ends it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/run.h"
#include "settings/settings.h"
#include "tools/hack/options.h"

namespace {

hack::Options g_options;

[[noreturn]] void fail(const std::string &problem) {
    std::fprintf(stderr, "sweetsav-hack: %s\n", problem.c_str());
    std::exit(1);
}

// A bad command line: the one problem, and where to read more.
[[noreturn]] void fail_usage(const std::string &problem) {
    std::fprintf(stderr, "sweetsav-hack: %s\nTry 'sweetsav-hack --help' for more information.\n",
                 problem.c_str());
    std::exit(2);
}

// Called at the end of GetIniSettings, inside WM_CREATE, so the timer starts with the
// overriding interval and the first mode follows the overriding wipe switch.
void ApplyOverrides(void) {
    if (g_options.speed) wElapse = static_cast<UINT>(*g_options.speed);
    if (g_options.wipe) bBlacken = *g_options.wipe ? 1 : 0;
    if (g_options.personalized) bShowPers = *g_options.personalized ? 1 : 0;
    char *lines[3] = {szPersText1, szPersText2, szPersText3};
    for (int i = 0; i < 3; ++i)
        if (g_options.line[i]) {
            std::strncpy(lines[i], g_options.line[i]->c_str(), hack::kLineMax);
            lines[i][hack::kLineMax] = 0;
        }
}

// The saver window could not be made on the window drawn on, at the start or after a resize.
int16_t WindowGone(void) { fail("the window to draw on is gone"); }

}  // namespace

int main(int argc, char **argv) {
    std::string error;
    if (!hack::parse(std::vector<std::string>(argv + 1, argv + argc), g_options, error))
        fail_usage(error);
    if (g_options.help) {
        std::fputs(hack::kUsage, stdout);
        return 0;
    }
    if (g_options.version) {
        std::printf("sweetsav-hack (Sweetfall Hearts) %s\n", SWEETSAV_VERSION);
        return 0;
    }
    if (!g_options.root && !g_options.window) fail_usage("needs --root or --window-id ID");
    unsigned long window;
    if (!hack::target_window(g_options, std::getenv("XSCREENSAVER_WINDOW"), window, error))
        fail(error);

    // The saver's own run of "/s" on that window; each change of the window's size makes the
    // saver window anew on the new size.
    RUNOPTIONS ro;
    ro.lpszProgram = "sweetsav-hack";
    ro.lpszNeedsX = "drawing on an X window";
    ro.display.server = g_options.display;
    ro.display.adopt = window;
    ro.fRestartOnResize = TRUE;
    ro.pfnStartFailed = WindowGone;
    pfnSettingsOverride = ApplyOverrides;
    return RunSaver("/s", ro);
}
