// The keyboard interface of dialogs, driven by injected keys: Tab order, Enter and the default
// button, Escape, mnemonics on labels and buttons, Space, WM_NEXTDLGCTL and the Close command.
#include <gtest/gtest.h>

#include <optional>

#include "platform/core/window_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// A dialog with one of each thing: a label, fields (one greyed), an auto check box, buttons.
constexpr const char kTemplate[] = R"(
DIALOG 910 10 10 200 100
STYLE 0x80C800C0
CAPTION "Keys"
FONT 8 "MS Sans Serif"
CONTROL 10 STATIC "&Name:" 4 4 40 10 0x50020000
CONTROL 11 EDIT "" 50 4 100 12 0x50810080
CONTROL 12 BUTTON "&Check" 4 20 80 10 0x50010003
CONTROL 13 EDIT "" 50 34 100 12 0x58810080
CONTROL 14 BUTTON "&Apply" 4 50 40 14 0x50010000
CONTROL 1 BUTTON "OK" 50 50 40 14 0x50010001
CONTROL 2 BUTTON "Cancel" 100 50 40 14 0x50010000
END
)";

// A test hands run() a list of steps, which are carried out while the dialog is open. What the
// dialog shows has to be read inside a step and kept in a local, as the dialog is gone when run()
// returns.
class DialogKeys : public DialogTest {
  protected:
    // The template must be known before a test runs dialog 910, so the constructor adds it.
    DialogKeys() { plat::resource::add_test_dialogs(kTemplate); }

    // The ids of the WM_COMMANDs the dialog received, in order.
    std::vector<int> commands() const {
        std::vector<int> ids;
        for (const Msg &m : recorder.of({WM_COMMAND}))
            if (HIWORD(m.lParam) == 0) ids.push_back(m.wParam);  // clicks, not edit notifications
        return ids;
    }
};

TEST_F(DialogKeys, TabFollowsTheTemplateAndSkipsGreyedControls) {
    std::vector<int> forward, backward;
    // Makes a step that notes the focus when it is run, not when the list is built. The step
    // refers to the vector of the test, which outlives run().
    auto note = [&](std::vector<int> &v) { return [&] { v.push_back(focus_id()); }; };
    std::vector<Step> steps{note(forward)};
    // Five Tabs over five stops: the last one wraps round to the first field. The label 10 and the
    // greyed field 13 are passed over.
    for (int i = 0; i < 5; ++i)
        steps.push_back([&] { key(VK_TAB, 9); }), steps.push_back(note(forward));
    for (int i = 0; i < 5; ++i)
        steps.push_back([&] { shift_tab(); }), steps.push_back(note(backward));
    // Cancels the dialog, which lets run() return; most tests here end this way.
    steps.push_back([&] { key(VK_ESCAPE, 27); });
    run(910, 0, steps);
    EXPECT_EQ(forward, (std::vector<int>{11, 12, 14, 1, 2, 11}));
    EXPECT_EQ(backward, (std::vector<int>{2, 1, 14, 12, 11}));
}

TEST_F(DialogKeys, TheConfigurationDialogsTabOrderRunsFromTheThirdLineToTheWipeCheckBox) {
    std::vector<int> order;
    std::vector<Step> steps{[&] { order.push_back(focus_id()); }};
    // The order has eleven stops. The focus at the start and eleven Tabs give twelve entries, and
    // the last is 101 again, which shows that the order closes.
    for (int i = 0; i < 11; ++i) {
        steps.push_back([&] { key(VK_TAB, 9); });
        steps.push_back([&] { order.push_back(focus_id()); });
    }
    steps.push_back([&] { key(VK_ESCAPE, 27); });
    run(2003, 0, steps);
    EXPECT_EQ(order,
              (std::vector<int>{101, 1, 2, 109, 108, 111, 1003, 1004, 1005, 1006, 1007, 101}));
}

TEST_F(DialogKeys, EnterPressesTheDefaultButtonThatDmSetDefIdNames) {
    // Keeps the dialog open when OK or Cancel is pressed, so that several presses can be tried in
    // one run. The last step then has to call end().
    end_on_ok_cancel = false;
    run(2000, 0,
        {[&] { key(VK_RETURN, 13); },  // focus in Old: OK
         [&] { SendMessage(dlg(), DM_SETDEFID, IDCANCEL, 0); },
         [&] { key(VK_RETURN, 13); },  // now Cancel
         [&] { SendMessage(dlg(), DM_SETDEFID, IDOK, 0); },
         [&] { EnableWindow(item(IDOK), FALSE); },
         [&] { key(VK_RETURN, 13); },  // a greyed default is not pressed
         [&] { EnableWindow(item(IDOK), TRUE); }, [&] { SetFocus(item(109)); },
         [&] { key(VK_RETURN, 13); },  // a focused push button is pressed
         [&] { end(); }});
    // Four presses of Enter, three commands: the third press finds OK greyed and sends nothing. In
    // the fourth OK is the default again, but the focused button 109 wins over it.
    EXPECT_EQ(commands(), (std::vector<int>{IDOK, IDCANCEL, 109}));
}

TEST_F(DialogKeys, DmGetDefIdAnswersWithTheDefaultButton) {
    LRESULT before = 0, after = 0;
    run(2000, 0,
        {[&] {
             before = SendMessage(dlg(), DM_GETDEFID, 0, 0);
             SendMessage(dlg(), DM_SETDEFID, IDCANCEL, 0);
             after = SendMessage(dlg(), DM_GETDEFID, 0, 0);
         },
         [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(LOWORD(before), IDOK) << "the template's BS_DEFPUSHBUTTON";
    EXPECT_EQ(LOWORD(after), IDCANCEL);
    // The high word is nonzero when the dialog has a default button; the low word alone holds its
    // id.
    EXPECT_NE(HIWORD(after), 0);
}

TEST_F(DialogKeys, TheHeavyFrameFollowsTheFocusAmongPushButtons) {
    // The low four bits of a button's style are its type, and BS_DEFPUSHBUTTON is the type drawn
    // with the heavy frame.
    auto is_default = [&](int id) {
        return (GetWindowLong(item(static_cast<int16_t>(id)), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
    };
    std::vector<std::vector<bool>> seen;
    // One row for each call, in the order OK, Help, Cancel; at most one of the three should be
    // true.
    auto note = [&] { seen.push_back({is_default(IDOK), is_default(109), is_default(IDCANCEL)}); };
    // Focus on a push button lends it the frame without changing the default, so the frame returns
    // to OK when field 105 takes the focus. DM_SETDEFID does change the default, and since the
    // focus is in a field the frame moves to Cancel at once.
    run(2000, 0,
        {note, [&] { SetFocus(item(109)); }, note, [&] { SetFocus(item(105)); }, note,
         [&] { SendMessage(dlg(), DM_SETDEFID, IDCANCEL, 0); }, note, [&] { key(VK_ESCAPE, 27); }});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (std::vector<bool>{true, false, false})) << "at first on OK";
    EXPECT_EQ(seen[1], (std::vector<bool>{false, true, false})) << "on the focused Help button";
    EXPECT_EQ(seen[2], (std::vector<bool>{true, false, false}))
        << "back on OK when a field has the focus";
    EXPECT_EQ(seen[3], (std::vector<bool>{false, false, true})) << "on the new default button";
}

TEST_F(DialogKeys, DmSetDefIdInInitialisationMovesTheFrameWhileTheFocusIsStillElsewhere) {
    // As the change-password dialog does with no password stored: Cancel becomes the default
    // before the dialog has the focus.
    bool ok_default = true, cancel_default = false;
    // The styles are read right after DM_SETDEFID, still inside WM_INITDIALOG, because the focus
    // that the dialog sets later could move the frame by itself. The handle comes from the
    // message.
    set_dlg_responder([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<BOOL> {
        if (m != WM_INITDIALOG) return std::nullopt;
        SendMessage(h, DM_SETDEFID, IDCANCEL, 0);
        ok_default = (GetWindowLong(GetDlgItem(h, IDOK), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
        cancel_default =
            (GetWindowLong(GetDlgItem(h, IDCANCEL), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
        // TRUE leaves it to the dialog to set the first focus.
        return TRUE;
    });
    run(2000, 0, {[&] { key(VK_ESCAPE, 27); }});
    EXPECT_FALSE(ok_default);
    EXPECT_TRUE(cancel_default);
}

TEST_F(DialogKeys, EscapeSendsCancelWithTheCancelButton) {
    int16_t r = run(910, 0, {[&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(r, 0);
    auto cmds = recorder.of({WM_COMMAND});
    ASSERT_FALSE(cmds.empty());
    // The command comes from the keyboard and not from a click, yet it carries the Cancel button's
    // id and is sent, not posted.
    EXPECT_EQ(cmds.back().wParam, IDCANCEL);
    EXPECT_EQ(cmds.back().how, How::Sent);
}

TEST_F(DialogKeys, AltMnemonicOnALabelMovesToTheNextControl) {
    struct Case {
        uint16_t templ;
        char letter;
        int expected;
    };
    const Case cases[] = {
        {2000, 'n', 105}, {2000, 'r', 106}, {2000, 'o', 104}, {2003, 't', 101}, {910, 'n', 11},
    };
    for (const Case &c : cases) {
        // No control has this id, so a step that never ran fails the comparison.
        int got = -2;
        // The focus goes to Cancel first. In dialog 910 it starts in field 11, the very one Alt+N
        // leads to, so without this a mnemonic that did nothing would pass.
        run(c.templ, 0,
            {[&] { SetFocus(item(IDCANCEL)); }, [&] { alt(c.letter); }, [&] { got = focus_id(); },
             [&] { key(VK_ESCAPE, 27); }});
        EXPECT_EQ(got, c.expected) << "Alt+" << c.letter << " in " << c.templ;
    }
}

TEST_F(DialogKeys, AMnemonicOfAGreyedLabelDoesNothing) {
    int got = -2;
    run(2000, 0,
        {[&] {
             // 105 is the field that Alt+N leads to while it is enabled.
             EnableWindow(item(101), FALSE);
             EnableWindow(item(105), FALSE);
         },
         [&] { alt('n'); }, [&] { got = focus_id(); }, [&] { key(VK_ESCAPE, 27); }});
    // The focus stays in 104, where the dialog put it at the start.
    EXPECT_EQ(got, 104);
}

TEST_F(DialogKeys, AltMnemonicOnACheckBoxClicksIt) {
    // IsDlgButtonChecked answers 0, 1 or 2, so a 9 left here means that the step did not run.
    UINT checked = 9;
    HWND box = 0;
    int focus = -2;
    run(2003, 0,
        {[&] {
             box = item(108);
             alt('p');
         },
         [&] {
             checked = IsDlgButtonChecked(dlg(), 108);
             focus = focus_id();
         },
         [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(checked, 1u) << "an auto check box toggles";
    EXPECT_EQ(focus, 108) << "and takes the focus";
    // The dialog gets other commands too, such as the Cancel from Escape; only those of the check
    // box count, and there must be exactly one.
    std::vector<Msg> cmds;
    for (const Msg &m : recorder.of({WM_COMMAND}))
        if (m.wParam == 108) cmds.push_back(m);
    ASSERT_EQ(cmds.size(), 1u);
    // The message is compared with one built from its own window, so what this checks is the rest:
    // the id, the box's handle in the low word of lParam with notification 0 in the high word, and
    // that it was sent.
    EXPECT_TRUE(same_messages(
        {Msg{cmds.front().hwnd, WM_COMMAND, 108, MAKELONG(box, 0), How::Sent}}, {cmds.front()}))
        << "its WM_COMMAND reaches the dialog";
}

TEST_F(DialogKeys, AltMnemonicOnAPushButtonPressesIt) {
    end_on_ok_cancel = false;
    // end() closes the dialog without a command, where Escape would add an IDCANCEL to the list.
    run(2003, 0, {[&] { alt('s'); }, [&] { end(); }});
    EXPECT_EQ(commands(), (std::vector<int>{109}));
}

TEST_F(DialogKeys, APlainLetterIsAMnemonicUnlessTheFocusTakesCharacters) {
    char text[16] = "";
    UINT checked = 9;
    // The same key twice: first in field 101, which has the focus at the start, then on the Cancel
    // button, where it toggles check box 108 without Alt.
    run(2003, 0,
        {[&] { key('P', 'p'); },  // the interval field takes it as text
         [&] { GetDlgItemText(dlg(), 101, text, sizeof text); }, [&] { SetFocus(item(IDCANCEL)); },
         [&] { key('P', 'p'); },  // a button does not
         [&] { checked = IsDlgButtonChecked(dlg(), 108); }, [&] { key(VK_ESCAPE, 27); }});
    EXPECT_STREQ(text, "p");
    EXPECT_EQ(checked, 1u);
}

TEST_F(DialogKeys, SpaceClicksTheFocusedButtonOrCheckBox) {
    end_on_ok_cancel = false;
    UINT checked = 9;
    run(910, 0,
        {[&] { SetFocus(item(12)); }, [&] { key(VK_SPACE, ' '); },
         [&] { checked = IsDlgButtonChecked(dlg(), 12); }, [&] { SetFocus(item(14)); },
         [&] { key(VK_SPACE, ' '); }, [&] { end(); }});
    EXPECT_EQ(checked, 1u);
    // The check box sends its command on Space just as the push button does.
    EXPECT_EQ(commands(), (std::vector<int>{12, 14}));
}

TEST_F(DialogKeys, NextDlgCtlMovesTheFocusByHandleOrByStep) {
    std::vector<int> seen;
    auto note = [&] { seen.push_back(focus_id()); };
    // With lParam 1, wParam is the handle of the control to go to. With lParam 0 it is a
    // direction: 0 for the next stop, anything else for the previous one.
    run(910, 0,
        {[&] { SendMessage(dlg(), WM_NEXTDLGCTL, item(IDOK), 1); }, note,
         [&] { SendMessage(dlg(), WM_NEXTDLGCTL, 0, 0); }, note,
         [&] { SendMessage(dlg(), WM_NEXTDLGCTL, 1, 0); }, note,
         [&] { SendMessage(dlg(), WM_NEXTDLGCTL, 1, 0); }, note, [&] { key(VK_ESCAPE, 27); }});
    // By handle to OK (1), a step on to Cancel (2), a step back to OK, and another back to Apply
    // (14).
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 14}));
}

TEST_F(DialogKeys, TabIntoAFieldSelectsItsText) {
    LRESULT sel = 0;
    // Field 11 has the focus from the start, so the focus is moved to OK first; otherwise nothing
    // would enter the field.
    run(910, 0,
        {[&] { SetDlgItemText(dlg(), 11, "hello"); }, [&] { SetFocus(item(IDOK)); },
         [&] { SendMessage(dlg(), WM_NEXTDLGCTL, item(11), 1); },
         [&] { sel = SendDlgItemMessage(dlg(), 11, WM_USER + 0, 0, 0); },
         [&] { key(VK_ESCAPE, 27); }});
    // The answer holds the start of the selection in its low word and the end in its high word: 0
    // and 5 for the five letters of "hello".
    EXPECT_EQ(LOWORD(sel), 0);
    EXPECT_EQ(HIWORD(sel), 5);
}

TEST_F(DialogKeys, CloseMeansCancelUnlessTheSystemMenuGreysIt) {
    struct Case {
        const char *what;
        bool grey;
        // Called from a step, as each way to close needs the open dialog's handle or its place on
        // the screen.
        std::function<void()> close;
    };
    const Case cases[] = {
        {"the Close command", false, [&] { PostMessage(dlg(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", false, [&] { screen().key(VK_F4, 0, true); }},
        {"the caption's system box", false,
         [&] {
             RECT r;
             GetWindowRect(dlg(), &r);
             screen().click(r.left + 8, r.top + 10);
         }},
        {"the display's close request", false,
         [&] { screen().close_request(plat::find_window(dlg())->native); }},
    };
    for (const Case &c : cases)
        for (bool grey : {false, true}) {
            // The recorder keeps what earlier runs left, and the Cancels are counted for each run
            // by itself.
            recorder.clear();
            bool open_after = false;
            run(910, 0,
                {[&] {
                     if (grey)
                         EnableMenuItem(GetSystemMenu(dlg(), FALSE), SC_CLOSE,
                                        MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
                 },
                 [&] { c.close(); }, [&] { open_after = IsWindow(dlg()); },
                 [&] { key(VK_ESCAPE, 27); }});
            // Not greyed, the close itself sends the Cancel and the dialog is gone. Greyed, the
            // close does nothing, the dialog is still open, and the one Cancel comes from the
            // Escape.
            std::vector<int> cancels;
            for (int id : commands())
                if (id == IDCANCEL) cancels.push_back(id);
            EXPECT_EQ(cancels.size(), 1u)
                << c.what << ": one Cancel, from the close or from the Escape after it";
            EXPECT_EQ(open_after, grey) << c.what << (grey ? " greyed" : "");
        }
}

TEST_F(DialogKeys, AProcedureThatTakesTheCloseCommandKeepsTheDialogOpen) {
    // TRUE tells the dialog that the message is dealt with, so the close never turns into a
    // Cancel. The Escape at the end still works, since the procedure takes nothing but SC_CLOSE.
    set_dlg_responder([](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<BOOL> {
        if (m == WM_SYSCOMMAND && w == SC_CLOSE) return TRUE;
        return std::nullopt;
    });
    bool open_after = false;
    run(910, 0,
        {[&] { PostMessage(dlg(), WM_SYSCOMMAND, SC_CLOSE, 0); },
         [&] { open_after = IsWindow(dlg()); }, [&] { key(VK_ESCAPE, 27); }});
    EXPECT_TRUE(open_after);
}

TEST_F(DialogKeys, TheSystemMenuKnowsItsEntries) {
    // 9 is none of the answers expected below, so a call that was never made shows.
    int16_t first = 9, second = 9, unknown = 9;
    HMENU menu = 0;
    run(910, 0,
        {[&] {
             menu = GetSystemMenu(dlg(), FALSE);
             first = EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
             second = EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
             unknown = EnableMenuItem(menu, 0x1234, MF_BYCOMMAND | MF_GRAYED);
         },
         [&] { key(VK_ESCAPE, 27); }});
    EXPECT_NE(menu, 0);
    // EnableMenuItem returns the state the entry had before the call: enabled at first, greyed by
    // the first call when the second asks. An entry the menu does not have gives -1.
    EXPECT_EQ(first, MF_ENABLED);
    EXPECT_EQ(second, MF_GRAYED);
    EXPECT_EQ(unknown, -1);
    EXPECT_EQ(GetSystemMenu(0, FALSE), 0);
}

}  // namespace
