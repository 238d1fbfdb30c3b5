// The help-key hook: which messages it turns into the help message and to which window, which it
// passes along the chain unchanged, and which it stops; and F1 in real dialogs.
#include <gtest/gtest.h>

#include <cstring>

#include "host/skeleton.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// The hook installed before the program's: it records what reaches it and answers 77, or (in
// dialog runs) hands the message on down the chain.
struct NextHook {
    // When false, proc ends the chain with 77. The hook under test answers 0 or 1 by itself, so a
    // 77 can only have come through here.
    static inline bool pass_on = false;
    // The hook that was installed before this one; DefHookProc takes its address to carry the
    // message further down.
    static inline HHOOK next = nullptr;
    static inline int calls = 0;
    static inline int16_t code = 0;
    static inline WPARAM wParam = 0;
    static inline LPMSG msg = nullptr;
    // A hook is a bare function with no object behind it, so what it sees is kept in static
    // members. They last from test to test, and the fixture resets the count and the mode.
    static LRESULT proc(int16_t c, WPARAM w, LPMSG m) {
        ++calls;
        code = c;
        wParam = w;
        msg = m;
        return pass_on ? DefHookProc(c, w, m, &next) : 77;
    }
};

class HelpHook : public DialogTest {
  protected:
    HelpHook() {
        ResetHost();
        NextHook::calls = 0;
        NextHook::pass_on = true;
        // Registered messages get numbers from 0xC000 up, which is what posted() relies on to pick
        // them out.
        MyHelpMessage = RegisterWindowMessage("ScreenSaver.Sweetsav");
        // As the entry installs it: on top of whatever hook was there before.
        NextHook::next = SetWindowsHook(WH_MSGFILTER, NextHook::proc);
        // SetWindowsHook returns the hook that was on top, here NextHook::proc. The program's hook
        // passes messages on through this variable, so the two must be installed in this order.
        fnNextMsgFilterHookFunc = SetWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
    }
    ~HelpHook() override {
        // The hooks come off in reverse order, newest first, before the host state they use is
        // reset.
        UnhookWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
        UnhookWindowsHook(WH_MSGFILTER, NextHook::proc);
        ResetHost();
    }

    HWND window(DWORD style, HWND parent) {
        HWND h = CreateWindowEx(0, kRecordingClass, "", style, 0, 0, 50, 50, parent, 0, 1, 0);
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        EXPECT_NE(h, 0);
        return h;
    }

    // The messages waiting in the queue, taken out.
    std::vector<MSG> posted() {
        std::vector<MSG> out;
        MSG m;
        // The loop removes everything but keeps only registered messages, so ordinary window
        // traffic does not disturb the counts.
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
            if (m.message >= 0xC000) out.push_back(m);
        return out;
    }
};

TEST_F(HelpHook, EachCaseOfTheHooksRule) {
    HWND dialog = window(WS_POPUP, 0);
    // The three windows form a chain, inner in control in dialog, so the search for the target has
    // to climb one step or two and stop at the first window that is not a child.
    HWND control = window(WS_CHILD, dialog);
    HWND inner = window(WS_CHILD, control);
    HWND orphan = window(WS_POPUP, 0);
    // The style is changed after creation because a child window cannot be created without a
    // parent. The climb then finds nothing above it and must settle on the window itself.
    SetWindowLong(orphan, GWL_STYLE, WS_CHILD);  // a child window that has no parent
    posted();

    struct Case {
        const char *what;
        int16_t code;
        UINT message;
        WPARAM key;
        HWND hwnd;
        LRESULT result;
        HWND target;  // where the help message goes; 0: none is posted
        bool passed;  // the next hook gets the message
    };
    const Case cases[] = {
        {"F1 in a control posts to its dialog", MSGF_DIALOGBOX, WM_KEYDOWN, VK_F1, control, 1,
         dialog, false},
        {"F1 deeper down still finds the dialog", MSGF_DIALOGBOX, WM_KEYDOWN, VK_F1, inner, 1,
         dialog, false},
        {"F1 on the dialog itself", MSGF_DIALOGBOX, WM_KEYDOWN, VK_F1, dialog, 1, dialog, false},
        {"F1 on a child without a parent", MSGF_DIALOGBOX, WM_KEYDOWN, VK_F1, orphan, 1, orphan,
         false},
        {"F2 passes on", MSGF_DIALOGBOX, WM_KEYDOWN, VK_F2, control, 77, 0, true},
        {"the release of F1 passes on", MSGF_DIALOGBOX, WM_KEYUP, VK_F1, control, 77, 0, true},
        {"Alt+F1 passes on", MSGF_DIALOGBOX, WM_SYSKEYDOWN, VK_F1, control, 77, 0, true},
        {"a character passes on", MSGF_DIALOGBOX, WM_CHAR, 'a', control, 77, 0, true},
        {"F1 without a window passes on", MSGF_DIALOGBOX, WM_KEYDOWN, VK_F1, 0, 77, 0, true},
        {"a menu's loop gets 0 and nothing more", 2, WM_KEYDOWN, VK_F1, control, 0, 0, false},
        {"a negative code goes to the next hook", -1, WM_KEYDOWN, VK_F1, control, 77, 0, true},
    };
    NextHook::pass_on = false;
    for (const Case &c : cases) {
        NextHook::calls = 0;
        // Time, point and lParam get distinct nonzero values, so a change to any of them shows in
        // the byte comparison at the end.
        MSG m{c.hwnd, c.message, c.key, 0x003B0001, 1234, {5, 6}};
        const MSG before = m;
        // The 3 is only a marker; the next hook must receive the same value.
        LRESULT r = HELPMESSAGEFILTERHOOKFUNCTION(c.code, 3, &m);
        EXPECT_EQ(r, c.result) << c.what;
        auto queue = posted();
        if (c.target) {
            // The size is asserted, not just expected, because the lines below read the first
            // element.
            ASSERT_EQ(queue.size(), 1u) << c.what;
            EXPECT_EQ(queue[0].hwnd, c.target) << c.what;
            EXPECT_EQ(queue[0].message, MyHelpMessage) << c.what;
            EXPECT_EQ(queue[0].wParam, 0) << c.what;
            EXPECT_EQ(queue[0].lParam, 0) << c.what;
        } else {
            EXPECT_TRUE(queue.empty()) << c.what;
        }
        EXPECT_EQ(NextHook::calls, c.passed ? 1 : 0) << c.what;
        if (c.passed) {
            EXPECT_EQ(NextHook::code, c.code) << c.what << ": the code unchanged";
            EXPECT_EQ(NextHook::wParam, 3) << c.what;
            EXPECT_EQ(NextHook::msg, &m) << c.what << ": the same message";
        }
        EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0)
            << c.what << ": the message is not altered";
    }
}

TEST_F(HelpHook, EveryRepeatOfAHeldF1AndShiftF1PostAnother) {
    HWND dialog = window(WS_POPUP, 0);
    posted();
    // Bit 30 of lParam, set in the second and third values, says the key was already down. The
    // hook does not filter on it, so three messages give three posts.
    for (LPARAM l : {0x003B0001, 0x403B0001, 0x403B0001}) {  // the press, then two repeats
        MSG m{dialog, WM_KEYDOWN, VK_F1, l, 0, {}};
        EXPECT_EQ(HELPMESSAGEFILTERHOOKFUNCTION(MSGF_DIALOGBOX, 0, &m), 1);
    }
    EXPECT_EQ(posted().size(), 3u);
}

TEST_F(HelpHook, F1InAnEditFieldOfTheConfigurationDialogPostsOneHelpMessageToIt) {
    int focus = -2;
    run(2003, 0,
        {[&] {
             // The focus is read inside the first step, since the dialog's fields exist only while
             // it runs. The second step presses Escape to end it.
             focus = focus_id();
             key(VK_F1);
         },
         [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(focus, 101) << "the interval field had the focus";
    auto help = recorder.of({MyHelpMessage});
    ASSERT_EQ(help.size(), 1u);
    EXPECT_TRUE(same_messages({Msg{dlg(), MyHelpMessage, 0, 0, How::Posted}}, help));
    EXPECT_EQ(NextHook::calls > 0, true) << "other messages of the loop went down the chain";
}

TEST_F(HelpHook, TheKeyItselfNeverReachesTheControl) {
    plat::resource::add_test_dialogs(
        "DIALOG 950 0 0 100 50\nSTYLE 0x80C800C0\nCAPTION \"Help\"\nFONT 8 \"Helv\"\n"
        "CONTROL 5 RecordingWindow \"\" 4 4 50 12 0x50010000\nEND\n");
    HWND control = 0;
    run(950, 0,
        {[&] {
             // The control records what it receives, so an F1 that slipped past the hook would
             // appear in its list. F2 follows as the counter-check that keys do get there.
             control = item(5);
             SetFocus(control);
         },
         [&] { key(VK_F1); }, [&] { key(VK_F2); }, [&] { end(); }});
    auto keys = recorder.of({WM_KEYDOWN}, control);
    ASSERT_EQ(keys.size(), 1u) << "only F2 arrives";
    EXPECT_EQ(keys[0].wParam, VK_F2);
    // The help message goes to the dialog, not to the control that had the focus.
    EXPECT_EQ(recorder.count(MyHelpMessage, dlg()), 1u);
}

TEST_F(HelpHook, F1InTheUnlockPromptsTemplateIsConsumedAndNothingElseHappens) {
    int16_t r = run(2001, 0, {[&] { key(VK_F1); }, [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(r, 0);
    EXPECT_EQ(recorder.count(MyHelpMessage), 1u);
    // The dialog still gets a command after F1, so the Escape that follows works as usual and ends
    // it with 0.
    EXPECT_EQ(recorder.count(WM_COMMAND, dlg()) > 0, true);
}

}  // namespace
