// Per-window timers on the platform clock, and the clocks themselves as the program sees them.
// A timer only records when it is due; the fetch makes WM_TIMER when nothing else waits.
#include <algorithm>

#include "platform/core/core_internal.h"

namespace plat::core {
void destroy_timers_of(HWND hwnd) {
    std::erase_if(state().timers, [hwnd](const Timer &t) { return t.hwnd == hwnd; });
}
}  // namespace plat::core

std::size_t plat::live_timer_count() { return plat::core::state().timers.size(); }

using namespace plat;
using namespace plat::core;

UINT SetTimer(HWND hWnd, UINT nIDEvent, UINT uElapse, FARPROC) {
    if (!IsWindow(hWnd) || take_fault(Fault::SetTimer)) return 0;
    // No timer fires more often than every kMinTimerInterval ms: an interval of 0, or anything
    // shorter, runs at that, as the platform's later versions have it.
    UINT interval = std::max<UINT>(uElapse, kMinTimerInterval);
    auto &ts = state().timers;
    for (Timer &t : ts)
        if (t.hwnd == hWnd && t.id == nIDEvent) {
            t.interval = interval;
            t.due = now_ms() + interval;
            return nIDEvent ? nIDEvent : 1;
        }
    ts.push_back(Timer{hWnd, nIDEvent, interval, now_ms() + interval});
    return nIDEvent ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT nIDEvent) {
    auto &ts = state().timers;
    auto n = std::erase_if(ts, [&](const Timer &t) { return t.hwnd == hWnd && t.id == nIDEvent; });
    std::erase_if(state().posted, [&](const MSG &m) {
        return m.message == WM_TIMER && m.hwnd == hWnd && m.wParam == nIDEvent;
    });
    return n ? TRUE : FALSE;
}

DWORD GetTickCount(void) { return static_cast<DWORD>(now_ms()); }

LONG GetCalendarTime(void) { return calendar_time(); }
