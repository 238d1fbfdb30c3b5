// The core's timers on the virtual clock: the shortest interval is 10 ms, so an interval of 0,
// or anything shorter, fires every 10 ms; longer ones fire at their own interval.
#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "platform/session/session.h"

namespace {

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST(CoreTimer, NoTimerFiresMoreOftenThanEveryTenMilliseconds) {
    struct Case {
        UINT asked, fires_every;
    } cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {11, 11}, {50, 50}, {65535, 65535}};
    for (const Case &c : cases) {
        SCOPED_TRACE("interval " + std::to_string(c.asked));
        plat::new_session();
        plat::headless::install(plat::headless::Options{});
        WNDCLASS wc{};
        wc.lpfnWndProc = Plain;
        wc.lpszClassName = "Ticking";
        RegisterClass(&wc);
        HWND h = CreateWindowEx(0, "Ticking", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 1, 0);
        ASSERT_NE(h, 0);
        int64_t start = plat::now_ms();
        ASSERT_EQ(SetTimer(h, 200, c.asked, nullptr), 200);
        std::vector<int64_t> ticks;
        MSG m;
        while (ticks.size() < 4 && GetMessage(&m, 0, 0, 0))
            if (m.message == WM_TIMER) ticks.push_back(plat::now_ms() - start);
        ASSERT_EQ(ticks.size(), 4u);
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(ticks[i], static_cast<int64_t>(c.fires_every) * static_cast<int64_t>(i + 1))
                << "tick " << i + 1;
    }
    plat::end_session();
}

}  // namespace
