// The core's input from the display: a notch of the wheel becomes WM_MOUSEWHEEL (or
// WM_MOUSEHWHEEL) for the window under the pointer, with its turn and the pointer's place, and
// a control that does not scroll hands it on to its parent.
#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "platform/session/session.h"
#include "tests/support/recorder.h"

namespace {

using namespace sweet_test;

// The window covers the screen from (100, 100) to (400, 300) and its control from (110, 110) to
// (160, 130). The popup has no border or caption, so the control's offset counts from the window's
// corner.
class CoreInput : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::new_session();
        display = plat::headless::install(plat::headless::Options{});
        WNDCLASS wc{};
        wc.lpfnWndProc = recording_wndproc;
        wc.lpszClassName = "Recorded";
        ASSERT_TRUE(RegisterClass(&wc));
        top = CreateWindowEx(0, "Recorded", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, 0, 0, 1,
                             0);
        control =
            CreateWindowEx(0, "Recorded", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, top, 5, 1, 0);
        ASSERT_NE(control, 0);
    }
    void TearDown() override { plat::end_session(); }

    // Notes each message as it leaves the queue and before it is dispatched. So a posted message
    // stands in the log ahead of those its handling sends.
    void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            recorder.retrieved(m);
            DispatchMessage(&m);
        }
    }
    std::vector<Msg> wheel_log() const { return recorder.of({WM_MOUSEWHEEL, WM_MOUSEHWHEEL}); }

    MessageRecorder recorder{false};
    plat::headless::Display *display = nullptr;
    HWND top = 0, control = 0;
};

TEST_F(CoreInput, ANotchOfTheWheelReachesTheWindowUnderThePointerWithItsTurn) {
    struct Case {
        plat::MouseButton button;
        UINT message;
        // One notch is 120, positive for up and right. It fills wParam by itself here, and lParam
        // holds the pointer's place on the screen.
        int16_t turn;
    } cases[] = {
        {plat::MouseButton::WheelUp, WM_MOUSEWHEEL, 120},
        {plat::MouseButton::WheelDown, WM_MOUSEWHEEL, -120},
        {plat::MouseButton::WheelRight, WM_MOUSEHWHEEL, 120},
        {plat::MouseButton::WheelLeft, WM_MOUSEHWHEEL, -120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(message_name(c.message) + " " + std::to_string(c.turn));
        recorder.clear();
        display->click(300, 250, c.button);  // on the top-level, away from the control
        pump();
        EXPECT_TRUE(same_messages(
            {Msg{top, c.message, static_cast<WPARAM>(c.turn), MAKELONG(300, 250), How::Posted}},
            wheel_log()))
            << "one message for the press, none for the release";
        EXPECT_EQ(recorder.count(WM_LBUTTONDOWN) + recorder.count(WM_MBUTTONDOWN) +
                      recorder.count(WM_RBUTTONDOWN) + recorder.count(WM_LBUTTONUP) +
                      recorder.count(WM_MBUTTONUP),
                  0u)
            << "a turn is no click of another button";
    }
}

TEST_F(CoreInput, AControlHandsTheTurnToItsParentAndADisabledWindowGetsNone) {
    // The window's corner at 100, the control's offset of 10, and 5 more to land inside the
    // control: (115, 115).
    display->click(100 + 10 + 5, 100 + 10 + 5, plat::MouseButton::WheelDown);
    pump();
    // Only the first message comes from the queue. The parent's is sent while the control handles
    // its own, with the same turn and the same screen position, not one converted to the parent.
    EXPECT_TRUE(same_messages(
        {Msg{control, WM_MOUSEWHEEL, static_cast<WPARAM>(-120), MAKELONG(115, 115), How::Posted},
         Msg{top, WM_MOUSEWHEEL, static_cast<WPARAM>(-120), MAKELONG(115, 115), How::Sent}},
        wheel_log()));
    recorder.clear();
    // Here the pointer is over the window itself, so no control could take the turn in its place.
    EnableWindow(top, FALSE);
    display->click(300, 250, plat::MouseButton::WheelUp);
    pump();
    EXPECT_TRUE(wheel_log().empty());
}

}  // namespace
