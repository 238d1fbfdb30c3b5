// sweetsav-hack: the saver's window procedure as a display module of xscreensaver, drawing on the
// window it is given; no window of its own, no grabs, no input, no password. SIGTERM ends it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/backends/x11/x11.h"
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

// The saver's own window on the window drawn on: the same class and procedure as the saver's.
BOOL RegisterSaverClass(HINSTANCE hInstance) {
    WNDCLASS cls;
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
    cls.lpfnWndProc = ScreenSaverProc;
    cls.cbClsExtra = 0;
    cls.cbWndExtra = 0;
    cls.hInstance = hInstance;
    cls.hIcon = LoadIcon(hInstance, 100);
    cls.hCursor = 0;
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszMenuName = 0;
    cls.lpszClassName = "WindowsScreenSaverClass";
    return RegisterClass(&cls);
}

HWND CreateSaverWindow(HINSTANCE hInstance) {
    int16_t cx = GetSystemMetrics(SM_CXSCREEN);
    int16_t cy = GetSystemMetrics(SM_CYSCREEN);
    return CreateWindowEx(WS_EX_TOPMOST, "WindowsScreenSaverClass", "", WS_POPUP | WS_VISIBLE, 0, 0,
                          cx, cy, 0, 0, hInstance, 0);
}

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
    if (g_options.display) ::setenv("DISPLAY", g_options.display->c_str(), 1);
    auto display = plat::x11::open_adopting(window, error);
    if (!display) fail(error);
    plat::set_backend(std::move(display));

    const HINSTANCE hInstance = 1;
    hMainInstance = hInstance;
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    pfnSettingsOverride = ApplyOverrides;
    if (!RegisterSaverClass(hInstance)) fail("cannot register the saver's window class");

    // Each cycle is one saver window on the window's current size; a resize (the WM_SIZE that the
    // display's change of size posts) ends the cycle.
    for (;;) {
        hMainWindow = CreateSaverWindow(hInstance);
        if (!hMainWindow) fail("the window to draw on is gone");
        bool resized = false;
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            if (!resized && msg.message == WM_SIZE && msg.hwnd == hMainWindow) {
                resized = true;
                DestroyWindow(hMainWindow);
            }
        }
        hMainWindow = 0;
        if (!resized) break;
        ResetDefSaver();
    }
    return 0;
}
