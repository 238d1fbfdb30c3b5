// The core's activation and focus, as message sequences: what each window hears when another is
// activated, focused, disabled, hidden or destroyed, and where the activation goes back to when
// the active window leaves (its owner, else the window active before it).
#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "platform/session/session.h"
#include "tests/support/recorder.h"

namespace {

using namespace sweet_test;

// The messages of activation and focus; the rest (paint, size, cursor) are left out here.
const std::vector<UINT> kActivation = {WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS,  WM_KILLFOCUS,
                                       WM_ENABLE,     WM_DESTROY,  WM_SHOWWINDOW};

// The defaults let a call name just the parameters that matter: sent(c, WM_DESTROY) stands for a
// sent message with wParam and lParam both 0.
Msg sent(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) { return Msg{h, m, w, l, How::Sent}; }

// Each test builds its own windows of the class "Recorded", clears the recorder once the scene is
// set, and then compares the log with the full expected sequence, so one extra or misplaced
// message fails it.
class CoreActivation : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new session for each test, so that no window, focus or activation of an earlier test
        // can show up in its sequences.
        plat::new_session();
        plat::headless::Options o;
        display = plat::headless::install(o);
        WNDCLASS wc{};
        wc.lpfnWndProc = recording_wndproc;
        wc.lpszClassName = "Recorded";
        ASSERT_TRUE(RegisterClass(&wc));
    }
    void TearDown() override {
        // Closes a help window that a test may have left open, while there is still a session to
        // close it in. It runs after each test, also after those that never asked for help.
        WinHelp(0, "control.hlp", HELP_QUIT, 0);
        plat::end_session();
    }

    // A visible window takes the activation as it is created. The last argument replaces
    // WS_VISIBLE instead of adding to it, so a 0 there gives a hidden window that leaves the
    // activation where it was.
    HWND top(const char *name, HWND owner = 0, DWORD extra = WS_VISIBLE) {
        HWND h = CreateWindowEx(0, "Recorded", name, WS_POPUP | WS_CAPTION | extra, 10, 10, 200,
                                100, owner, 0, 1, 0);
        EXPECT_NE(h, 0) << name;
        return h;
    }
    // For a child window the menu argument of CreateWindowEx carries the control's id.
    HWND child(HWND parent, uint16_t id) {
        HWND h = CreateWindowEx(0, "Recorded", "", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, parent, id,
                                1, 0);
        EXPECT_NE(h, 0);
        return h;
    }
    std::vector<Msg> log() const { return recorder.of(kActivation); }

    MessageRecorder recorder{false};
    // Set again by each SetUp and only borrowed: the fixture never deletes it.
    plat::headless::Display *display = nullptr;
};

TEST_F(CoreActivation, ActivatingAnotherWindowDeactivatesTheFirstAndMovesTheFocus) {
    // b is created hidden, so a keeps the activation it got on its own creation.
    HWND a = top("a"), b = top("b", 0, 0);
    ASSERT_EQ(GetActiveWindow(), a);
    ASSERT_EQ(GetFocus(), a) << "an activated window without controls takes the focus itself";
    // Drops what the creation of the two windows recorded; the sequence below is that of
    // SetActiveWindow alone.
    recorder.clear();
    EXPECT_EQ(SetActiveWindow(b), a);
    // The old window hears everything before the new one hears anything. WM_ACTIVATE names the
    // other window in lParam, b for a and a for b. The focus messages carry 0, because between the
    // two windows nobody has the focus.
    EXPECT_TRUE(same_messages(
        {sent(a, WM_NCACTIVATE, 0, 0), sent(a, WM_ACTIVATE, 0, b), sent(a, WM_KILLFOCUS, 0, 0),
         sent(b, WM_NCACTIVATE, 1, 0), sent(b, WM_ACTIVATE, 1, a), sent(b, WM_SETFOCUS, 0, 0)},
        log()));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
    recorder.clear();
    EXPECT_EQ(SetActiveWindow(b), b) << "activating the active window again does nothing";
    EXPECT_TRUE(log().empty());
}

TEST_F(CoreActivation, FocusOnAControlOfAnInactiveWindowActivatesItFirst) {
    HWND a = top("a"), b = top("b", 0, 0);
    HWND c = child(b, 7);
    recorder.clear();
    EXPECT_EQ(SetFocus(c), b) << "the previous focus: b, which took it on its activation";
    // The first six messages are those of a plain activation of b, which takes the focus itself.
    // Only then does the focus move on inside b, and this time its two messages name each other's
    // window: c in the first, b in the second.
    EXPECT_TRUE(same_messages(
        {sent(a, WM_NCACTIVATE, 0, 0), sent(a, WM_ACTIVATE, 0, b), sent(a, WM_KILLFOCUS, 0, 0),
         sent(b, WM_NCACTIVATE, 1, 0), sent(b, WM_ACTIVATE, 1, a), sent(b, WM_SETFOCUS, 0, 0),
         sent(b, WM_KILLFOCUS, c, 0), sent(c, WM_SETFOCUS, b, 0)},
        log()));
    EXPECT_EQ(GetFocus(), c);
}

TEST_F(CoreActivation, DisablingTheFocusTakesTheFocusAwayButNotTheActivation) {
    HWND a = top("a");
    HWND c = child(a, 7);
    SetFocus(c);
    recorder.clear();
    EXPECT_FALSE(EnableWindow(c, FALSE)) << "it was enabled";
    // The focus goes before WM_ENABLE arrives, and wParam is 0 as no window takes it over: a stays
    // active, yet GetFocus gives 0.
    EXPECT_TRUE(same_messages({sent(c, WM_KILLFOCUS, 0, 0), sent(c, WM_ENABLE, 0, 0)}, log()));
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_EQ(GetActiveWindow(), a);
    recorder.clear();
    EXPECT_TRUE(EnableWindow(c, FALSE)) << "already disabled: nothing is sent";
    EXPECT_TRUE(log().empty());
    // EnableWindow answers whether the window was disabled before, hence TRUE here. Enabling does
    // not bring the focus back: WM_ENABLE is the whole log.
    EXPECT_TRUE(EnableWindow(c, TRUE));
    EXPECT_TRUE(same_messages({sent(c, WM_ENABLE, 1, 0)}, log()));
}

TEST_F(CoreActivation, ADestroyedFocusedControlLeavesTheFocusToItsParent) {
    HWND a = top("a");
    HWND c = child(a, 7);
    SetFocus(c);
    recorder.clear();
    DestroyWindow(c);
    // The parent gets the focus before the control hears WM_DESTROY, and the control hears no
    // WM_KILLFOCUS.
    EXPECT_TRUE(same_messages({sent(a, WM_SETFOCUS, 0, 0), sent(c, WM_DESTROY)}, log()));
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(GetActiveWindow(), a);
}

// When the active window goes, the activation and the focus go back where they were.
struct LeaveCase {
    const char *name;
    bool owned;    // the leaving window is owned by `a`
    bool modal;    // `a` is disabled under `b`, as under a modal dialog
    bool hide;     // hidden instead of destroyed
    char back_to;  // 'a' or 'b'
};
// What GoogleTest prints for a case: its name, not the bytes of the record.
void PrintTo(const LeaveCase &c, std::ostream *os) { *os << c.name; }

class ActivationGoesBack : public CoreActivation,
                           public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(ActivationGoesBack, ToTheOwnerOrTheWindowActiveBefore) {
    const LeaveCase &c = GetParam();
    HWND a = top("a");
    HWND ca = child(a, 1);
    SetFocus(ca);
    // b starts hidden so that its control exists, and a is already disabled in the modal cases,
    // before b is shown and activated. In those cases it is also owned by a, as a dialog is by its
    // parent.
    HWND b = top("b", c.modal ? a : 0, 0);
    HWND cb = child(b, 2);
    if (c.modal) EnableWindow(a, FALSE);
    ShowWindow(b, SW_SHOWNORMAL);
    // Both a and b have had the focus on a control by now. That gives the last focus check its
    // meaning: the window that is activated again takes the focus itself, not its former control.
    SetFocus(cb);
    // Created visible, so it becomes active at once. The order of activation is now a, b, leaving.
    HWND leaving = top("leaving", c.owned ? a : 0);
    ASSERT_EQ(GetActiveWindow(), leaving);
    HWND back = c.back_to == 'a' ? a : b;
    HWND other = back == a ? b : a;
    recorder.clear();
    if (c.hide)
        ShowWindow(leaving, SW_HIDE);
    else
        DestroyWindow(leaving);
    EXPECT_EQ(GetActiveWindow(), back) << c.name;
    std::vector<Msg> expected;
    // A hidden window lives on: it hears its own loss of focus and activation, and the next
    // window's WM_ACTIVATE names it. A destroyed one hears only WM_DESTROY, after the other has
    // been activated, and that WM_ACTIVATE carries 0 in lParam.
    if (c.hide)
        expected = {sent(leaving, WM_SHOWWINDOW, 0, 0), sent(leaving, WM_KILLFOCUS, 0, 0),
                    sent(leaving, WM_NCACTIVATE, 0, 0), sent(leaving, WM_ACTIVATE, 0, back),
                    sent(back, WM_NCACTIVATE, 1, 0),    sent(back, WM_ACTIVATE, 1, leaving),
                    sent(back, WM_SETFOCUS, 0, 0)};
    else
        expected = {sent(back, WM_NCACTIVATE, 1, 0), sent(back, WM_ACTIVATE, 1, 0),
                    sent(back, WM_SETFOCUS, 0, 0), sent(leaving, WM_DESTROY)};
    EXPECT_TRUE(same_messages(expected, log())) << c.name;
    EXPECT_EQ(recorder.count(WM_ACTIVATE, other), 0u) << c.name << ": the other window is left be";
    EXPECT_EQ(GetFocus(), back) << c.name;

    // Keys reach the window that got the activation back.
    recorder.clear();
    display->key(VK_TAB, 9);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    EXPECT_EQ(recorder.count(WM_KEYDOWN, back), 1u) << c.name;
}

// An owned window gives the activation to its owner a, although b was active more recently;
// without an owner it goes to b. In the fourth case the owner a is disabled under the modal b, so
// the activation passes over it to b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationGoesBack,
    ::testing::Values(LeaveCase{"owned by a, destroyed", true, false, false, 'a'},
                      LeaveCase{"modeless without owner, destroyed", false, false, false, 'b'},
                      LeaveCase{"modeless without owner, hidden", false, false, true, 'b'},
                      LeaveCase{"owned by a modal dialog's disabled owner", true, true, false, 'b'},
                      LeaveCase{"without owner over a modal dialog", false, true, false, 'b'},
                      LeaveCase{"owned by a, hidden", true, false, true, 'a'}),
    [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in a test name, and the names must
        // differ: "owned by a, hidden" becomes "owned_by_a__hidden". A new case needs a name that
        // stays distinct after this.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(CoreActivation, TheLastWindowGoingLeavesNoActiveWindowAndADeadOneIsNeverChosen) {
    HWND a = top("a");
    HWND b = top("b");
    DestroyWindow(a);  // not active: the activation stays where it is
    EXPECT_EQ(GetActiveWindow(), b);
    // The window active before b was a, which is gone already, so nothing is left to activate.
    DestroyWindow(b);
    EXPECT_EQ(GetActiveWindow(), 0);
    EXPECT_EQ(GetFocus(), 0);
}

TEST_F(CoreActivation, DestroyingAnOwnerDestroysItsOwnedWindowsFirstWithoutReactivatingThem) {
    HWND a = top("a");
    HWND b = top("b", a);
    recorder.clear();
    DestroyWindow(a);
    // b is active when a is destroyed. Its owner would normally be next, but a is going too, so
    // neither window hears an activation or focus message, just the two WM_DESTROY, the owned
    // window's first.
    EXPECT_TRUE(same_messages({sent(b, WM_DESTROY), sent(a, WM_DESTROY)}, log()));
    EXPECT_EQ(GetActiveWindow(), 0);
}

TEST_F(CoreActivation, TheHelpWindowGivesTheActivationBackToTheWindowThatAskedForIt) {
    HWND a = top("a");
    HWND ca = child(a, 1);
    SetFocus(ca);
    ASSERT_TRUE(WinHelp(a, "control.hlp", HELP_CONTEXT, 9000));
    // WinHelp returns no handle, so the help window is known only as the one that is active now.
    // The handle is kept to ask after it once it is closed.
    HWND help = GetActiveWindow();
    ASSERT_NE(help, a) << "the help window takes the activation";
    display->key(VK_ESCAPE, 27);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_FALSE(IsWindow(help)) << "Escape closes the help window";
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a)
        << "a plain window takes the focus itself (a dialog restores its control)";
}

}  // namespace
