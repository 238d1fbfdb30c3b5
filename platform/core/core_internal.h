// Internal to platform/core: the state the core's files share.
// Nothing outside platform/core includes this.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_CORE
#error "a lower layer of the stand-in includes the window core"
#endif
#include <array>
#include <deque>
#include <map>
#include <vector>

#include "platform/core/window_internal.h"

namespace plat::core {

struct Timer {
    HWND hwnd;
    UINT id;
    UINT interval;
    int64_t due;
};

// The core's part of the session: windows, classes, timers, hooks, the queue, the key state
// and the failures that tests inject.
struct State {
    std::map<std::string, WNDCLASS> classes;  // by upper-cased name
    std::map<std::string, std::string> class_names;
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> z_order;  // top-level windows, bottom to top
    HWND next_handle = 0x20;
    HWND focus = 0, active = 0, capture = 0;
    // Top-level windows in the order they were last active, the latest last: where the
    // activation goes back to when the active window goes and its owner cannot take it.
    std::vector<HWND> activated;
    HWND cursor_target = 0;
    HCURSOR cursor = 0;
    std::deque<MSG> posted;
    bool quit = false;
    int16_t quit_code = 0;
    bool terminate = false;
    std::vector<Timer> timers;
    std::vector<HOOKPROC> hooks;  // newest first
    std::map<std::string, UINT> registered;
    UINT next_registered = 0xC000;
    WORD buttons = 0;  // MK_ flags of the buttons held
    NonClientHooks nonclient;
    void (*focus_observer)(HWND) = nullptr;
    bool shift_held = false;
    // Characters beyond code page 1252 that keys typed, until TranslateMessage takes them: a key
    // message names its slot (1-255) in lParam's bits 16-23. Slots are used in turn, so one is
    // reused only after 254 more such keys.
    std::array<char32_t, 256> wide_typed{};
    uint8_t next_wide = 0;
    std::map<Fault, int> faults;  // failures still to come, by kind
};

State &state();  // the current session's
std::string upper(std::string_view s);
void destroy_timers_of(HWND hwnd);
void deliver_event(const Event &ev);  // turns a backend event into messages
bool in_subtree(HWND root, HWND hwnd);
// The active window `leaving` is going (destroyed or hidden): the activation passes to its
// owner when that can take it, else to the window that was active before, else to none.
void pass_activation(HWND leaving);

}  // namespace plat::core
