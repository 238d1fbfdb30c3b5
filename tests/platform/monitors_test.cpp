// A window centred on the screen lands on the monitor that holds the pointer when there are
// several, and stays where the program put it when there is one.
#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/core/window_internal.h"

namespace {

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

class Monitors : public ::testing::Test {
  protected:
    HWND popup(std::vector<plat::Rect> monitors) {
        plat::reset_core();
        plat::headless::Options o;
        o.width = 1824;
        o.height = 768;
        o.monitors = std::move(monitors);
        display = plat::headless::install(o);
        WNDCLASS wc{};
        wc.lpfnWndProc = Plain;
        wc.lpszClassName = "Popup";
        RegisterClass(&wc);
        return CreateWindowEx(0, "Popup", "", WS_POPUP, 0, 0, 200, 100, 0, 0, 1, 0);
    }
    RECT rect(HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        return r;
    }
    plat::headless::Display *display = nullptr;
};

TEST_F(Monitors, CentredOnTheScreenMeansCentredOnThePointersMonitor) {
    // The display may list the whole screen as a monitor of its own too.
    HWND h = popup({{0, 0, 800, 600}, {800, 0, 1024, 768}, {0, 0, 1824, 768}});
    display->set_cursor_pos(1000, 300);
    MoveWindow(h, 1824 / 2 - 100, 768 / 2 - 50, 200, 100, FALSE);  // the screen's centre
    RECT r = rect(h);
    EXPECT_EQ(r.left, 800 + (1024 - 200) / 2);
    EXPECT_EQ(r.top, (768 - 100) / 2);
    display->set_cursor_pos(10, 10);
    MoveWindow(h, 1824 / 2 - 100, 768 / 2 - 50, 200, 100, FALSE);
    r = rect(h);
    EXPECT_EQ(r.left, (800 - 200) / 2);
    EXPECT_EQ(r.top, (600 - 100) / 2);
}

TEST_F(Monitors, OtherPlacesAndASingleMonitorAreLeftAlone) {
    HWND h = popup({{0, 0, 800, 600}, {800, 0, 1024, 768}});
    display->set_cursor_pos(1000, 300);
    MoveWindow(h, 30, 40, 200, 100, FALSE);
    EXPECT_EQ(rect(h).left, 30);
    EXPECT_EQ(rect(h).top, 40);
    h = popup({});
    display->set_cursor_pos(1000, 300);
    MoveWindow(h, 812, 334, 200, 100, FALSE);
    EXPECT_EQ(rect(h).left, 812);
    EXPECT_EQ(rect(h).top, 334);
}

}  // namespace
