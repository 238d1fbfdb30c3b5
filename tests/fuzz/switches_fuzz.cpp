// libFuzzer target for the entry's switch table: WINMAIN on the headless display, fed arbitrary
// bytes, runs the saver, the owned or the unowned configuration exactly as the table says.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "platform/backends/headless/headless.h"
#include "platform/session/session.h"
#include "settings/settings.h"

namespace {

enum class Path { Run, ConfigureOwned, ConfigureUnowned };

int g_configure_calls;
BOOL g_configure_flag;
int g_saver_windows;
bool g_hook_in_place;
Path g_expected;
std::string g_input;

const int16_t kConfigureResult = 0x1234;  // what the stand-in configuration returns

[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "command line property broken: %s; command line (%zu bytes):", what,
                 g_input.size());
    for (unsigned char c : g_input) std::fprintf(stderr, " %02X", c);
    std::fputc('\n', stderr);
    std::abort();
}

// The switch table worked out from its text alone: a run or configure letter, alone or after
// a slash or a dash, in either case; nothing else in code page 1252 upper-cases to them.
Path expected_path(const std::string &s) {
    std::string letter = s;
    if (s.size() == 2 && (s[0] == '/' || s[0] == '-')) letter = s.substr(1);
    if (letter == "s" || letter == "S") return Path::Run;
    if (letter == "c" || letter == "C") return Path::ConfigureOwned;
    return Path::ConfigureUnowned;
}

// F1 in a dialog's loop, for a window of its own: consumed while the entry's help hook is installed.
bool help_hook_installed() {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = 1;
    wc.lpszClassName = "SwitchesFuzzProbe";
    RegisterClass(&wc);
    HWND probe = CreateWindowEx(0, "SwitchesFuzzProbe", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 1, 0);
    if (!probe) broken("no probe window");
    MSG msg{};
    msg.hwnd = probe;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_F1;
    bool consumed = CallMsgFilter(&msg, MSGF_DIALOGBOX) != 0;
    DestroyWindow(probe);
    return consumed;
}

std::string temp_folder() {
    char tmpl[] = "/tmp/sweetsav-fuzz-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir) std::abort();
    return dir;
}

}  // namespace

// The configuration dialog has its own tests; here it only reports how it was asked for.
static int16_t WatchedConfigure(HINSTANCE, BOOL fOwned) {
    ++g_configure_calls;
    g_configure_flag = fOwned;
    g_hook_in_place = help_hook_installed();
    return kConfigureResult;
}

// The saver's window procedure, watched: a saver window that the table did not ask for ends the
// run at once instead of animating until the time limit.
static LRESULT WatchedSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        ++g_saver_windows;
        if (g_expected != Path::Run)
            broken("the saver ran for a command line that is not a run switch");
        g_hook_in_place = help_hook_installed();
    }
    return ScreenSaverProc(hWnd, msg, wParam, lParam);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A private, empty configuration (no password protection) and runtime folder.
    static std::string config = temp_folder(), runtime = temp_folder();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(config, ec);
        std::filesystem::remove_all(runtime, ec);
    });
    return 0;
}

// The first byte says whether another copy of the saver is running (its low bit); the rest, up
// to a zero byte, is the command line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    HINSTANCE hPrev = data[0] & 1;
    const char *text = reinterpret_cast<const char *>(data + 1);
    g_input.assign(text, strnlen(text, size - 1));
    g_expected = expected_path(g_input);
    g_configure_calls = 0;
    g_saver_windows = 0;
    g_hook_in_place = false;

    plat::new_session();
    ResetHost();
    ResetDefSaver();
    ResetAnimation();
    ResetSettings();
    ResetPassword();
    // The resets put every hook back as the program has it: the watchers go in after them.
    pfnConfigureDialog = WatchedConfigure;
    lpfnSaverProc = WatchedSaverProc;
    plat::set_calendar_time(0);
    plat::headless::Options options;
    options.width = 320;
    options.height = 200;
    plat::headless::Display *display = plat::headless::install(options);
    if (!display) broken("no headless display");
    // A key press after the first tick ends a saver that starts.
    display->inject_at(60, plat::Event{plat::EventKind::KeyDown, 0, 0, 0, VK_SPACE, ' '});

    // Exactly the command line and its terminator, so that any read past it is reported.
    auto cmdline = std::make_unique<char[]>(g_input.size() + 1);
    std::memcpy(cmdline.get(), g_input.c_str(), g_input.size() + 1);

    int16_t exitCode = WINMAIN(1, hPrev, cmdline.get(), SW_SHOWNORMAL);

    if (std::memcmp(cmdline.get(), g_input.c_str(), g_input.size() + 1) != 0)
        broken("the command line was changed");
    switch (g_expected) {
    case Path::Run:
        if (g_configure_calls != 0) broken("a run switch opened the configuration");
        if (g_saver_windows != (hPrev ? 0 : 1))
            broken("a run switch made the wrong number of saver windows");
        if (!hPrev && !g_hook_in_place)
            broken("the help hook was not in place while the saver ran");
        if (exitCode != 0) broken("a saver run did not end with exit code 0");
        break;
    case Path::ConfigureOwned:
    case Path::ConfigureUnowned:
        if (g_configure_calls != 1) broken("the configuration was not opened exactly once");
        if (g_configure_flag != (g_expected == Path::ConfigureOwned ? 1 : 0))
            broken("the configuration was opened with the wrong owner flag");
        if (!g_hook_in_place) broken("the help hook was not in place while the configuration ran");
        if (exitCode != kConfigureResult) broken("the exit code is not the configuration's result");
        break;
    }
    if (help_hook_installed()) broken("the help hook is still installed after the entry returned");
    plat::end_session();
    return 0;
}
