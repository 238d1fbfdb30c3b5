// What the runner, the tools, the benchmarks and the tests may ask of the stand-in's core beyond
// the platform's API: the instance lock, termination, injected failures and what is alive.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_CORE
#error "a lower layer of the stand-in includes the window core"
#endif
#include <cstddef>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/core/user.h"

// The window table and the helpers that the layers share stay in window_internal.h, which only
// the layers (and the white-box tests of the table) include.
namespace plat {

// The previous instance for hPrevInstance: 0 when this process now holds the lock of that name
// for its user and its display (WAYLAND_DISPLAY when set, else DISPLAY, read here), non-zero
// when another live process holds it. The session holds the lock until it ends.
HINSTANCE acquire_instance_lock(const char *name);
// The descriptor that holds the instance lock, -1 when none is held; for handing it on to a
// program that goes on holding it.
int instance_lock_fd();

// Termination requested from outside (a signal): every top-level window is destroyed at the
// next message fetch, never in the middle of a message.
void request_termination();

// Failure injection, so the program's failure paths run for real in tests; the counts belong
// to the session, so what one test injected and did not use never reaches the next. The layers
// take an injected failure where the call would fail.
enum class Fault { RegisterClass, CreateWindow, SetTimer, MakeProcInstance, CreateDialog, WinHelp };
void inject_fault(Fault f, int count = 1);
bool take_fault(Fault f);

// The top-level windows, bottom to top, and the display's window that holds one's pixels (0 for
// a child or an unknown handle).
std::vector<HWND> top_level_windows();
NativeId native_window(HWND hwnd);
// What is alive in the core, for the tests that look for leaks: windows of every kind, timers.
std::size_t live_window_count();
std::size_t live_timer_count();

// Puts the windowing state back as a fresh process has it (no windows, classes, timers, hooks,
// injected failures), keeping the backend and the rest of the session. For the callers that
// reset between cases inside one test; a test starts with plat::new_session() instead.
void reset_core();

}  // namespace plat
