// sweetsav-hack: the saver's window procedure as a display module of xscreensaver. It draws on
// the window it is given (--root: $XSCREENSAVER_WINDOW or the root; --window-id ID), never makes
// one, never grabs, takes no input and asks for no password: the host does all that. SIGTERM
// ends it. A resize of the window starts a new cycle on the new size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/backends/x11/keymap.h"
#include "platform/backends/x11/x11.h"
#include "settings/settings.h"

namespace {

const char kUsage[] =
    "usage: sweetsav-hack (--root | --window-id ID) [options]\n"
    "Draws the saver's hearts on a window of xscreensaver's until SIGTERM.\n"
    "  --root                the window named by $XSCREENSAVER_WINDOW, else the root window\n"
    "  --window-id ID        the window with this id, decimal or 0x-hex\n"
    "Settings come from the saver's control.ini; these override them for one run:\n"
    "  --speed MS            milliseconds between two hearts, 0 to 65535\n"
    "  --wipe, --no-wipe     the black-heart wipe on or off\n"
    "  --personalized, --no-personalized\n"
    "                        the big hearts with your own lines on or off\n"
    "  --line1 TEXT, --line2 TEXT, --line3 TEXT\n"
    "                        your own lines, each cut to 29 characters\n"
    "  --help                show this text\n";

constexpr size_t kLineMax = 29;  // as many characters as the settings file's lines keep

struct Overrides {
    std::optional<UINT> speed;
    std::optional<BOOL> wipe, personalized;
    std::optional<std::string> line[3];
};
Overrides g_overrides;

[[noreturn]] void fail(const std::string &problem) {
    std::fprintf(stderr, "sweetsav-hack: %s\n", problem.c_str());
    std::exit(1);
}

// Text from the command line (UTF-8 where it is valid) in the program's code page 1252,
// cut to the length of a settings line. Characters the code page lacks become '?'.
std::string line_text(std::string_view in) {
    std::string out;
    for (size_t i = 0; i < in.size() && out.size() < kLineMax;) {
        auto b = static_cast<unsigned char>(in[i]);
        char32_t u = b;
        size_t len = 1;
        if (b >= 0xC2 && b <= 0xF4) {
            len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            u = b & (0x7F >> len);
            bool valid = i + len <= in.size();
            for (size_t k = 1; valid && k < len; ++k) {
                auto c = static_cast<unsigned char>(in[i + k]);
                valid = (c & 0xC0) == 0x80;
                u = (u << 6) | (c & 0x3F);
            }
            if (!valid) {
                u = b;  // not UTF-8: the byte is taken as it stands
                len = 1;
            }
        }
        i += len;
        if (u < 0x20) continue;  // a line of the file holds no control characters
        uint8_t c = u <= 0xFF && len == 1 ? static_cast<uint8_t>(u) : plat::x11::cp1252_from_unicode(u);
        out += c ? static_cast<char>(c) : '?';
    }
    return out;
}

// Called at the end of GetIniSettings, so the timer starts with the overriding interval.
void ApplyOverrides(void) {
    if (g_overrides.speed) wElapse = *g_overrides.speed;
    if (g_overrides.wipe) bBlacken = *g_overrides.wipe;
    if (g_overrides.personalized) bShowPers = *g_overrides.personalized;
    char *lines[3] = {szPersText1, szPersText2, szPersText3};
    for (int i = 0; i < 3; ++i)
        if (g_overrides.line[i]) {
            std::strncpy(lines[i], g_overrides.line[i]->c_str(), kLineMax);
            lines[i][kLineMax] = 0;
        }
}

unsigned long parse_arguments(int argc, char **argv) {
    bool root = false;
    std::optional<unsigned long> window;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> value;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // xscreensaver's modules take their options with one dash or two.
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') arg = "-" + arg;
        auto take_value = [&]() -> std::string {
            if (value) return *value;
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        auto no_value = [&] {
            if (value) fail(arg + " takes no value");
        };
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--root") {
            no_value();
            root = true;
        } else if (arg == "--window-id") {
            std::string v = take_value();
            unsigned long id;
            if (!plat::x11::parse_window_id(v, id)) fail("\"" + v + "\" is not a window id (decimal or 0x-hex)");
            window = id;
        } else if (arg == "--speed") {
            std::string v = take_value();
            bool digits = !v.empty() && v.size() <= 5 && v.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stol(v) > 65535) fail("--speed needs milliseconds from 0 to 65535, not \"" + v + "\"");
            g_overrides.speed = static_cast<UINT>(std::stol(v));
        } else if (arg == "--wipe" || arg == "--no-wipe") {
            no_value();
            g_overrides.wipe = arg == "--wipe";
        } else if (arg == "--personalized" || arg == "--no-personalized") {
            no_value();
            g_overrides.personalized = arg == "--personalized";
        } else if (arg == "--line1" || arg == "--line2" || arg == "--line3") {
            g_overrides.line[arg[6] - '1'] = line_text(take_value());
        } else {
            fail("unknown option \"" + std::string(argv[i]) + "\" (see --help)");
        }
    }
    if (root && window) fail("--root and --window-id name two windows; give one");
    if (window) return *window;
    if (!root) fail("needs --root or --window-id ID (see --help)");
    const char *env = std::getenv("XSCREENSAVER_WINDOW");
    if (!env || !*env) return 0;  // the root window itself
    unsigned long id;
    if (!plat::x11::parse_window_id(env, id))
        fail(std::string("XSCREENSAVER_WINDOW is not a window id: \"") + env + "\"");
    return id;
}

HWND CreateSaverWindow(HINSTANCE hInstance) {
    int16_t cx = GetSystemMetrics(SM_CXSCREEN);
    int16_t cy = GetSystemMetrics(SM_CYSCREEN);
    return CreateWindowEx(WS_EX_TOPMOST, "WindowsScreenSaverClass", "", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, 0, 0,
                          hInstance, 0);
}

}  // namespace

int main(int argc, char **argv) {
    unsigned long window = parse_arguments(argc, argv);
    std::string error;
    auto display = plat::x11::open_adopting(window, error);
    if (!display) fail(error);
    plat::set_backend(std::move(display));

    const HINSTANCE hInstance = 1;
    hMainInstance = hInstance;
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    pfnSettingsOverride = ApplyOverrides;

    // The same class as the saver's own, so the same procedure paints the same hearts.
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
    if (!RegisterClass(&cls)) fail("cannot register the saver's window class");

    // Each cycle is one saver window on the window's current size; a resize ends the cycle.
    for (;;) {
        hMainWindow = CreateSaverWindow(hInstance);
        if (!hMainWindow) fail("the window to draw on is gone");
        bool resized = false;
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            if (!resized && plat::x11::take_adopted_resize(plat::backend())) {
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
