// The saver window's default behaviour: the mouse check, the nudge, the close request and its
// guard, the swallowed commands, the refused deactivation; the password gate is scripted.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/skeleton.h"
#include "password/password.h"
#include "platform/core/window_internal.h"
#include "tests/support/program_fixture.h"

namespace {

// The gate is a plain function pointer that cannot carry a fixture, so its record lives in
// globals. SetUp clears them before each test, and tests that loop over several cases clear the
// count themselves.
int g_gate_calls = 0;
HWND g_gate_saw = 0;
std::function<int16_t(HWND)> g_gate;

// Every call of the password gate from the default saver behaviour lands here: the test puts it
// in the gate's place, so each answer, and what arrives while the gate is open, can be chosen.
static int16_t ScriptedGate(HWND hWnd) {
    ++g_gate_calls;
    g_gate_saw = hWnd;
    // With no script the answer is 1, which lets the close go on; a script refuses by returning 0.
    return g_gate ? g_gate(hWnd) : 1;
}

class DefSaver : public sweet_test::ProgramTest {
  protected:
    void SetUp() override {
        // The latch and the pending close outlive a window, so they are cleared here, and again
        // between cases that share one window.
        ResetDefSaver();
        g_gate_calls = 0;
        g_gate_saw = 0;
        g_gate = nullptr;
        // The gate is replaced before the window exists, so even a message sent during creation
        // meets the scripted one.
        pfnPasswordGate = ScriptedGate;
        WNDCLASS wc{};
        wc.lpfnWndProc = DEFSCREENSAVERPROC;
        wc.lpszClassName = "DefSaverTest";
        ASSERT_TRUE(RegisterClass(&wc));
        hwnd = CreateWindowEx(WS_EX_TOPMOST, "DefSaverTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024,
                              768, 0, 0, 1, 0);
        ASSERT_NE(hwnd, 0);
        // The gate is handed this global, so it must name the window under test.
        hMainWindow = hwnd;
        // The window starts unlatched: what showing it posted is not part of these cases.
        drain();
    }
    void TearDown() override {
        // Scripts capture locals of the test by reference and must not stay callable once the test
        // body has returned.
        g_gate = nullptr;
        pfnPasswordGate = fnGetPassword;
    }

    // Takes every posted message off the queue (painting what asks for paint); the others are kept.
    std::vector<MSG> drain() {
        std::vector<MSG> got;
        MSG m;
        // In the Windows API, PM_REMOVE does not take a WM_PAINT off the queue; it comes back
        // until the window has been painted. Dispatching it lets this loop end.
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_PAINT)
                DispatchMessage(&m);
            else
                got.push_back(m);
        }
        return got;
    }
    // This empties the whole queue, whatever the answer. A second call is therefore true only if
    // another close was posted in between, which is how tests check for "no second close".
    bool close_posted() {
        for (const MSG &m : drain())
            if (m.hwnd == hwnd && m.message == WM_CLOSE && m.wParam == 0 && m.lParam == 0)
                return true;
        return false;
    }

    void pointer_at(int x, int y) { screen().set_cursor_pos(x, y); }
    POINT pointer() {
        POINT p;
        GetCursorPos(&p);
        return p;
    }
    // A movement message; its own coordinates are nonsense on purpose: they are not used.
    LRESULT move_to(int x, int y) {
        // The pointer is placed first because the mouse check reads the cursor position, not the
        // message. The window procedure is then called directly, so its effect and result are
        // there on return.
        pointer_at(x, y);
        return DEFSCREENSAVERPROC(hwnd, WM_MOUSEMOVE, 0, MAKELONG(7, 7));
    }
    LRESULT send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        return DEFSCREENSAVERPROC(hwnd, msg, wp, lp);
    }

    HWND hwnd = 0;
};

// The distance is |dx| + |dy| from the latched point, and it must exceed 3. So dx 3 dy 0 stays,
// while dx 2 dy 2 makes 4 and closes. It is not measured from the previous move: creeping from 500
// to 504 one pixel at a time closes at index 4, and swinging between 497 and 503 does not close
// however long the path grows.
TEST_F(DefSaver, MouseCheckLatchesFirstThenClosesBeyondThree) {
    struct Case {
        const char *what;
        std::vector<POINT> moves;  // the first one latches
        int closes_at;             // index of the move that makes the close request, -1 none
    } cases[] = {
        {"the first movement only latches", {{900, 700}}, -1},
        {"dx 2 dy 1 stays", {{500, 400}, {502, 401}}, -1},
        {"dx 3 dy 0 stays", {{500, 400}, {503, 400}}, -1},
        {"dx 0 dy 3 stays", {{500, 400}, {500, 397}}, -1},
        {"dx -2 dy -1 stays", {{500, 400}, {498, 399}}, -1},
        {"dx 4 closes", {{500, 400}, {504, 400}}, 1},
        {"dx 2 dy 2 closes", {{500, 400}, {502, 402}}, 1},
        {"dx -3 dy -1 closes", {{500, 400}, {497, 399}}, 1},
        {"dy 4 closes", {{500, 400}, {500, 404}}, 1},
        {"creeping right a pixel at a time",
         {{500, 400}, {501, 400}, {502, 400}, {503, 400}, {504, 400}},
         4},
        {"creeping diagonally", {{500, 400}, {501, 401}, {502, 401}, {502, 402}}, 3},
        {"back and forth never beyond 3",
         {{500, 400}, {503, 400}, {500, 400}, {497, 400}, {500, 403}},
         -1},
        {"back past the latch", {{500, 400}, {503, 400}, {500, 400}, {496, 400}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset the latch of the case before would be the origin, and the first move
        // could ask at once.
        ResetDefSaver();
        g_gate_calls = 0;
        drain();
        int closed_at = -1;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            move_to(c.moves[i].x, c.moves[i].y);
            // Only the first move that reached the gate is kept; -1 stays when none did, matching
            // the table's mark.
            if (g_gate_calls && closed_at < 0) closed_at = static_cast<int>(i);
        }
        EXPECT_EQ(closed_at, c.closes_at)
            << "expected the close request at move " << c.closes_at << ", got " << closed_at;
        EXPECT_EQ(close_posted(), c.closes_at >= 0);
        EXPECT_LE(g_gate_calls, 1) << "once the close is posted, movement asks no more";
    }
}

TEST_F(DefSaver, DeactivationIsAMouseCheck) {
    for (UINT msg : {(UINT)WM_ACTIVATE, (UINT)WM_ACTIVATEAPP}) {
        SCOPED_TRACE(msg == WM_ACTIVATE ? "WM_ACTIVATE" : "WM_ACTIVATEAPP");
        ResetDefSaver();
        g_gate_calls = 0;
        // Before any movement, deactivation latches where the pointer is, and never closes.
        pointer_at(300, 300);
        // A wParam of 0 means the window is losing activation. With no latch yet, this records
        // (300, 300) instead of asking.
        send(msg, 0, 0);
        EXPECT_EQ(g_gate_calls, 0);
        move_to(302, 301);
        EXPECT_EQ(g_gate_calls, 0) << "3 from the place that deactivation latched";
        // Deactivation with the pointer far from the latch is a close request.
        pointer_at(310, 300);
        // The pointer is now well over 3 away from any place latched so far, so the same message
        // that only latched before asks the gate.
        send(msg, 0, 0);
        EXPECT_EQ(g_gate_calls, 1);
        EXPECT_TRUE(close_posted());
    }
}

// Had either activation latched (100, 100), the move to (600, 600) would be 1000 away and would
// ask. It only latches, and (604, 600), 4 further on, is the first to ask.
TEST_F(DefSaver, ActivationNeitherLatchesNorCloses) {
    pointer_at(100, 100);
    send(WM_ACTIVATE, 1, 0);
    send(WM_ACTIVATEAPP, 1, 0);
    move_to(600, 600);  // this one latches: activation did not
    EXPECT_EQ(g_gate_calls, 0);
    move_to(604, 600);
    EXPECT_EQ(g_gate_calls, 1);
}

// Away from the edges the pointer ends one pixel right and one up: (100, 100) becomes (101, 99).
// The edge cases show what happens where that step would leave the 1024 by 768 area; in each case
// the pointer still ends somewhere other than where it began.
TEST_F(DefSaver, ButtonsNudgeThePointerThenClose) {
    struct Case {
        POINT at, ends;
    } cases[] = {
        {{100, 100}, {101, 99}},
        {{1023, 767}, {1022, 766}},  // the bottom-right corner: neither first coordinate is taken
        {{1023, 100}, {1023, 99}},   // the right edge: y was taken, so x goes right (and stays)
        {{100, 767}, {101, 766}},
        {{0, 0}, {1, 0}},
    };
    for (UINT button : {(UINT)WM_LBUTTONDOWN, (UINT)WM_RBUTTONDOWN, (UINT)WM_MBUTTONDOWN,
                        (UINT)WM_MOUSEWHEEL, (UINT)WM_MOUSEHWHEEL}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "button message 0x" << std::hex << button << std::dec
                                            << " at (" << c.at.x << ", " << c.at.y << ")");
            // Each pair of message and position needs a fresh state: once a close is posted, a
            // further click would no longer reach the gate.
            ResetDefSaver();
            g_gate_calls = 0;
            drain();
            pointer_at(c.at.x, c.at.y);
            send(button, 0, MAKELONG(c.at.x, c.at.y));
            POINT p = pointer();
            EXPECT_EQ(p.x, c.ends.x);
            EXPECT_EQ(p.y, c.ends.y);
            // No latch exists here, so a button asks at once, without any distance being measured.
            EXPECT_EQ(g_gate_calls, 1);
            EXPECT_TRUE(close_posted());
        }
    }
}

TEST_F(DefSaver, KeysCloseAndTheGateHearsOfTheMainWindow) {
    for (UINT msg : {(UINT)WM_KEYDOWN, (UINT)WM_SYSKEYDOWN}) {
        ResetDefSaver();
        g_gate_calls = 0;
        drain();
        LRESULT r = send(msg, 'A', 1);
        // The expected value comes from calling the default procedure with the same arguments, so
        // the test does not fix a number of its own.
        EXPECT_EQ(r, DefWindowProc(hwnd, msg, 'A', 1))
            << "the close request ends in the default path";
        EXPECT_EQ(g_gate_calls, 1);
        EXPECT_EQ(g_gate_saw, hMainWindow);
        EXPECT_TRUE(close_posted());
    }
}

TEST_F(DefSaver, ReleasesCharactersAndDoubleClicksAreNoTriggers) {
    for (UINT msg : {(UINT)WM_KEYUP, (UINT)WM_SYSKEYUP, (UINT)WM_CHAR, (UINT)WM_LBUTTONUP,
                     (UINT)WM_RBUTTONUP, (UINT)WM_MBUTTONUP, (UINT)WM_LBUTTONDBLCLK,
                     (UINT)WM_RBUTTONDBLCLK, (UINT)WM_MBUTTONDBLCLK}) {
        // The pointer is put back each time, so a shift caused by one message cannot carry over
        // into the check of the next.
        pointer_at(200, 200);
        send(msg, 0, 0);
        POINT p = pointer();
        EXPECT_EQ(g_gate_calls, 0) << "message 0x" << std::hex << msg;
        EXPECT_TRUE(p.x == 200 && p.y == 200)
            << "message 0x" << std::hex << msg << " moved the pointer";
    }
    // One look after the loop covers every message, since nothing has emptied the queue in the
    // meantime.
    EXPECT_FALSE(close_posted());
}

TEST_F(DefSaver, SystemCommandsToSaveOrCloseAreSwallowed) {
    for (WPARAM cmd : {(WPARAM)SC_SCREENSAVE, (WPARAM)SC_CLOSE}) {
        EXPECT_EQ(send(WM_SYSCOMMAND, cmd, 0), 0);
        // The default handling of SC_CLOSE would lead to WM_CLOSE, so the window still being there
        // shows that the command went no further.
        EXPECT_TRUE(IsWindow(hwnd)) << "command 0x" << std::hex << cmd;
    }
    EXPECT_EQ(g_gate_calls, 0);
    EXPECT_TRUE(drain().empty());
    // Any other command takes the default path.
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_MOVE, 0), DefWindowProc(hwnd, WM_SYSCOMMAND, SC_MOVE, 0));
}

TEST_F(DefSaver, RefusesDeactivationUnlessAClosingIsPending) {
    // Answering 0 to a WM_NCACTIVATE whose wParam is 0 is how a window refuses to be deactivated.
    EXPECT_EQ(send(WM_NCACTIVATE, 0, 0), 0);
    EXPECT_EQ(send(WM_NCACTIVATE, 1, 0), DefWindowProc(hwnd, WM_NCACTIVATE, 1, 0));
    // While the gate decides, the prompt may take the activation.
    LRESULT during = -5;
    g_gate = [&](HWND) {
        during = send(WM_NCACTIVATE, 0, 0);
        return (int16_t)0;
    };
    send(WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(during, DefWindowProc(hwnd, WM_NCACTIVATE, 0, 0));
    // This rules out the refusal value itself, which the comparison with the default result alone
    // would not do.
    EXPECT_NE(during, 0);
    // Refused: no close is pending any more.
    EXPECT_EQ(send(WM_NCACTIVATE, 0, 0), 0);
}

TEST_F(DefSaver, HidesThePointer) {
    plat::Window *w = plat::find_window(hwnd);
    ASSERT_NE(w, nullptr);
    // The low word 1 is the client-area hit code and the high word the mouse message that caused
    // the request.
    send(WM_SETCURSOR, hwnd, MAKELONG(1, WM_MOUSEMOVE));
    EXPECT_TRUE(screen().windows().at(w->native).cursor_hidden);
}

TEST_F(DefSaver, OnceTheCloseIsPostedInputGoesNowhere) {
    pointer_at(500, 500);
    send(WM_KEYDOWN, 'A', 1);
    ASSERT_EQ(g_gate_calls, 1);
    // The check also takes the close off the queue unhandled. The input below is still ignored, so
    // the guard does not depend on the message waiting there.
    ASSERT_TRUE(close_posted());
    EXPECT_EQ(send(WM_KEYDOWN, 'B', 1), 0);
    EXPECT_EQ(send(WM_SYSKEYDOWN, 'C', 1), 0);
    for (UINT button : {(UINT)WM_LBUTTONDOWN, (UINT)WM_RBUTTONDOWN, (UINT)WM_MBUTTONDOWN,
                        (UINT)WM_MOUSEWHEEL}) {
        pointer_at(500, 500);
        EXPECT_EQ(send(button, 0, 0), 0);
        POINT p = pointer();
        EXPECT_TRUE(p.x == 501 && p.y == 499) << "a click still nudges the pointer";
    }
    // The key that closed set no latch, so this move sets one even now. The next is 200 away and
    // would ask if no close were pending.
    move_to(700, 700);  // latches
    EXPECT_EQ(move_to(800, 800), 0);
    EXPECT_EQ(g_gate_calls, 1) << "no second prompt";
    EXPECT_FALSE(close_posted()) << "no second close";
}

TEST_F(DefSaver, InputWhileTheGateDecidesGoesNowhere) {
    int nested = 0;
    LRESULT key_result = -5;
    g_gate = [&](HWND) {
        ++nested;
        // The guard must be up before the gate is called. Otherwise this key would call the gate
        // again, which would send the key again, without end.
        key_result = send(WM_KEYDOWN, 'B', 1);
        send(WM_LBUTTONDOWN, 0, 0);
        return (int16_t)0;
    };
    send(WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(key_result, 0);
    EXPECT_EQ(g_gate_calls, 1);
    EXPECT_FALSE(close_posted());
}

TEST_F(DefSaver, ARefusedCloseKeepsTheSaverAndAsksAgain) {
    g_gate = [](HWND) { return (int16_t)0; };
    // Taking the focus away first means that finding it on the saver later can only come from the
    // refusal.
    SetFocus(0);
    send(WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(g_gate_calls, 1);
    EXPECT_FALSE(close_posted());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetFocus(), hwnd) << "the focus is back on the saver window";
    send(WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(g_gate_calls, 2) << "the next key asks again";
    // With the script gone the gate answers 1, so the third key is granted and the close is
    // posted.
    g_gate = nullptr;
    send(WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(g_gate_calls, 3);
    EXPECT_TRUE(close_posted());
}

TEST_F(DefSaver, ARefusedCloseAfterAMovementLatchesAfresh) {
    g_gate = [](HWND) { return (int16_t)0; };
    move_to(500, 400);
    // This move is 10 from the latch, so it asks; the refusal then drops the latch. Were (500,
    // 400) kept, the move to (700, 600) would ask as well.
    move_to(510, 400);
    ASSERT_EQ(g_gate_calls, 1);
    // The next movement latches a new place wherever it is, and does not ask.
    move_to(700, 600);
    EXPECT_EQ(g_gate_calls, 1);
    move_to(702, 601);
    EXPECT_EQ(g_gate_calls, 1);
    // Measured from (700, 600), the move before was 3 away and this one is 4.
    move_to(704, 600);
    EXPECT_EQ(g_gate_calls, 2);
}

TEST_F(DefSaver, ARefusedCloseAfterAKeyKeepsTheLatch) {
    g_gate = [](HWND) { return (int16_t)0; };
    move_to(500, 400);
    send(WM_KEYDOWN, 'A', 1);
    ASSERT_EQ(g_gate_calls, 1);
    // It is 10 away, so it asks. If the refusal after a key had dropped the latch, this move would
    // only set a new one.
    move_to(510, 400);  // still measured from (500, 400)
    EXPECT_EQ(g_gate_calls, 2);
}

TEST_F(DefSaver, ARefusedCloseAfterAClickOrDeactivationKeepsTheLatch) {
    for (UINT msg : {(UINT)WM_LBUTTONDOWN, (UINT)WM_ACTIVATE}) {
        ResetDefSaver();
        g_gate_calls = 0;
        g_gate = [](HWND) { return (int16_t)0; };
        move_to(500, 400);
        // The pointer is 20 from the latch because deactivation asks only beyond 3; the button
        // would ask from anywhere.
        pointer_at(520, 400);
        send(msg, 0, 0);
        ASSERT_EQ(g_gate_calls, 1);
        move_to(510, 400);
        EXPECT_EQ(g_gate_calls, 2) << "message 0x" << std::hex << msg;
    }
}

TEST_F(DefSaver, DestroyingTheWindowPostsTheQuitWithZero) {
    DestroyWindow(hwnd);
    MSG m;
    // SetUp emptied the queue, so the quit must be the first message found. PeekMessage reports
    // WM_QUIT as an ordinary message, unlike GetMessage, which returns 0 for it.
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 0);
}

}  // namespace
