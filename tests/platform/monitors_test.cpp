// Windows the stand-in places go on their owner's monitor, or the pointer's without an owner:
// a window centred on the screen, a dialog from its template, a message box, the help window.
// With one monitor they stay where the program put them.
#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "platform/session/session.h"

namespace {

// Runs popups, dialogs, the help window and a message box on a headless display and compares the
// rectangles they end up with to places worked out from the monitor sizes. A test first calls the
// fixture's popup, which starts a session, installs a display with the given monitors and
// registers the window class the tests use. It then sets the pointer and creates or moves a
// window. The pointer has to be set before the placing call, because a window without an owner is
// placed by where the pointer is at that moment.
LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

class Monitors : public ::testing::Test {
  protected:
    // Each call replaces the session and the display, so a handle from an earlier call must not be
    // used after it. An empty list leaves the display with its size alone.
    HWND popup(std::vector<plat::Rect> monitors) {
        plat::new_session();
        plat::headless::Options o;
        // 800 + 1024, the widths of the two monitors side by side; the height is that of the
        // taller one.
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
    // This asks for (812, 334), the corner that centres a 200 x 100 window on the whole screen.
    MoveWindow(h, 1824 / 2 - 100, 768 / 2 - 50, 200, 100, FALSE);  // the screen's centre
    RECT r = rect(h);
    // 800 + 412 = 1212. The top stays 334, since this monitor is as tall as the screen.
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
    // (30, 40) is not the centred place (812, 334), so the window must stay, though the pointer is
    // on the other monitor.
    MoveWindow(h, 30, 40, 200, 100, FALSE);
    EXPECT_EQ(rect(h).left, 30);
    EXPECT_EQ(rect(h).top, 40);
    // Without listed monitors, even the exactly centred place has to be kept as asked.
    h = popup({});
    display->set_cursor_pos(1000, 300);
    MoveWindow(h, 812, 334, 200, 100, FALSE);
    EXPECT_EQ(rect(h).left, 812);
    EXPECT_EQ(rect(h).top, 334);
}

// Two monitors side by side, as a display that also lists the whole screen reports them.
const std::vector<plat::Rect> kTwo = {{0, 0, 800, 600}, {800, 0, 1024, 768}, {0, 0, 1824, 768}};

// Handles no message, so the dialog's place comes from the template and the placement code alone.
BOOL Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(Monitors, ACentredWindowGoesOnItsOwnersMonitorNotThePointers) {
    struct Case {
        const char *what;
        // Holds left, top, right and bottom, unlike the monitor rectangles, which hold a width and
        // a height. The second owner spans 700 to 1100: 100 pixels on the left monitor and 300 on
        // the right, so the right one wins.
        RECT owner;
        int pointer_x;
        int want_left, want_top;
    } cases[] = {
        {"owner on the left, pointer on the right",
         {100, 100, 300, 200},
         1300,
         (800 - 200) / 2,
         (600 - 100) / 2},
        {"owner mostly on the right",
         {700, 100, 1100, 300},
         10,
         800 + (1024 - 200) / 2,
         (768 - 100) / 2},
        {"owner over both (the saver): the pointer's",
         {0, 0, 1824, 768},
         1300,
         800 + (1024 - 200) / 2,
         (768 - 100) / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWND h = popup(kTwo);
        HWND owner =
            CreateWindowEx(0, "Popup", "", WS_POPUP | WS_VISIBLE, c.owner.left, c.owner.top,
                           c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, 0, 0, 1, 0);
        HWND owned = CreateWindowEx(0, "Popup", "", WS_POPUP, 0, 0, 200, 100, owner, 0, 1, 0);
        ASSERT_NE(h, 0);
        ASSERT_NE(owned, 0);
        display->set_cursor_pos(c.pointer_x, 300);
        MoveWindow(owned, 1824 / 2 - 100, 768 / 2 - 50, 200, 100, FALSE);
        EXPECT_EQ(rect(owned).left, c.want_left);
        EXPECT_EQ(rect(owned).top, c.want_top);
    }
}

TEST_F(Monitors, DialogsFromTemplatesStayOnTheirMonitor) {
    popup(kTwo);
    plat::resource::add_test_dialogs(R"(
DIALOG 950 20 10 100 40
STYLE 0x80C800C0
CAPTION "Placed"
FONT 8 "MS Sans Serif"
CONTROL 1 BUTTON "OK" 4 4 40 14 0x50010001
END
)");
    auto t = plat::resource::dialog_template(950);
    ASSERT_TRUE(t);
    // Without an owner: from the corner of the pointer's monitor.
    display->set_cursor_pos(1300, 300);
    HWND d = plat::dialog::create_dialog(*t, 1, 0, Quiet, 0);
    ASSERT_NE(d, 0);
    // The template's 20 and 10 are dialog units, whose size in pixels depends on the font, so the
    // test checks a range and not an exact place.
    EXPECT_GE(rect(d).left, 800) << "on the right-hand monitor";
    EXPECT_LT(rect(d).left, 800 + 100) << "near its corner, as the template puts it";
    DestroyWindow(d);
    // Owned by a window near the left monitor's right edge: kept on that monitor.
    HWND owner =
        CreateWindowEx(0, "Popup", "", WS_POPUP | WS_VISIBLE, 700, 500, 90, 90, 0, 0, 1, 0);
    d = plat::dialog::create_dialog(*t, 1, owner, Quiet, 0);
    ASSERT_NE(d, 0);
    EXPECT_LE(rect(d).right, 800) << "it does not spill onto the other monitor";
    EXPECT_LE(rect(d).bottom, 600);
    DestroyWindow(d);
}

TEST_F(Monitors, TheHelpWindowOpensAtTheRightEdgeOfItsDialogsMonitor) {
    popup(kTwo);
    HWND owner =
        CreateWindowEx(0, "Popup", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, 0, 0, 1, 0);
    display->set_cursor_pos(1300, 300);  // the pointer is on the other monitor
    ASSERT_TRUE(WinHelp(owner, "control.hlp", HELP_CONTEXT, 9000));
    // WinHelp returns only success or failure, so the help window is found as the active one; the
    // next check makes sure it is not the owner.
    HWND help = GetActiveWindow();
    ASSERT_NE(help, owner);
    RECT r = rect(help);
    EXPECT_EQ(r.right, 800 - 8) << "8 pixels from the left monitor's right edge";
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.bottom, 600) << "no taller than its monitor";
    WinHelp(owner, "control.hlp", HELP_QUIT, 0);
}

TEST_F(Monitors, AMessageBoxIsCentredOnItsOwnersMonitor) {
    popup(kTwo);
    HWND owner =
        CreateWindowEx(0, "Popup", "", WS_POPUP | WS_VISIBLE, 900, 100, 300, 200, 0, 0, 1, 0);
    display->set_cursor_pos(10, 10);  // the pointer is on the other monitor
    RECT box{};
    // MessageBox does not return until the box is answered, so the box has to be measured from
    // this callback while the call is still running.
    display->set_idle([&] {
        HWND b = GetActiveWindow();
        // Until the box has become the active window there is nothing to measure.
        if (b == owner || !b) return false;
        box = rect(b);
        // Presses OK through a posted command; without it MessageBox would wait for good.
        plat::headless::current()->call_at(
            plat::now_ms(), [] { PostMessage(GetActiveWindow(), WM_COMMAND, IDOK, 0); });
        return true;
    });
    MessageBox(owner, "Hello", "Box", MB_OK);
    // The callback refers to this test's local variables, so it is removed before they go.
    display->set_idle({});
    int centre_x = (box.left + box.right) / 2, centre_y = (box.top + box.bottom) / 2;
    // Halving an odd sum drops half a pixel, hence the tolerance of 1 around (1312, 384).
    EXPECT_NEAR(centre_x, 800 + 1024 / 2, 1);
    EXPECT_NEAR(centre_y, 768 / 2, 1);
}

}  // namespace
