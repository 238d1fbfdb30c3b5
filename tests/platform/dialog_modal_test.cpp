// The modal run: DialogBox's result, its failures, the owner disabled meanwhile, other windows'
// messages (timer ticks) still dispatched, the message-filter hook, WM_QUIT and the focus rule.
#include <gtest/gtest.h>

#include <optional>

#include "platform/core/runtime.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// Runs modal dialogs from start to end and checks both the value the caller gets back and the
// state the windows are left in. The fixture's constructor registers the templates below; a test
// then hands run() a template number, an owner or 0, and steps that act while the dialog is still
// up. A test that needs its own answers to messages installs a responder first, which returns
// std::nullopt for what it does not answer. Facts that hold only while the dialog lives are copied
// into locals inside a step and checked after the run.
constexpr const char kTemplates[] = R"(
DIALOG 900 10 10 160 60
STYLE 0x80C800C0
CAPTION "Modal"
FONT 8 "MS Sans Serif"
CONTROL 10 STATIC "&Name:" 4 4 40 10 0x50020000
CONTROL 11 EDIT "" 50 4 100 12 0x50810080
CONTROL 1 BUTTON "OK" 50 40 40 14 0x50010001
CONTROL 2 BUTTON "Cancel" 100 40 40 14 0x50010000
END
DIALOG 901 0 0 100 40
STYLE 0x80C800C0
CAPTION "Broken"
CONTROL 1 NOSUCHCLASS "" 1 1 10 10 0x50000000
END
)";

class DialogModal : public DialogTest {
  protected:
    // GoogleTest builds a new fixture object for each test, so 900 and 901 are registered before
    // the test's body asks for them.
    DialogModal() { plat::resource::add_test_dialogs(kTemplates); }

    // A visible top-level window standing in for the dialog's owner.
    HWND make_owner(int x = 0, int y = 0, int w = 800, int h = 600) {
        HWND o = CreateWindowEx(0, kRecordingClass, "owner", WS_POPUP | WS_VISIBLE,
                                static_cast<int16_t>(x), static_cast<int16_t>(y),
                                static_cast<int16_t>(w), static_cast<int16_t>(h), 0, 0, 1, 0);
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning HWND cannot do. After a failure the caller goes on with 0.
        EXPECT_NE(o, 0);
        return o;
    }
};

TEST_F(DialogModal, ReturnsTheValueGivenToEndDialog) {
    // Enter presses the default button, which arrives here as WM_COMMAND with IDOK. 42 differs
    // from IDOK (1) and from the 0 of a cancelled run, so it can only have come from EndDialog.
    set_dlg_responder([](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<BOOL> {
        if (m == WM_COMMAND && w == IDOK) {
            EndDialog(h, 42);
            return TRUE;
        }
        return std::nullopt;
    });
    EXPECT_EQ(run(900, 0, {[&] { key(VK_RETURN, 13); }}), 42);
    EXPECT_FALSE(IsWindow(dlg())) << "the dialog is gone once DialogBox returns";
}

// The step list is empty, so nothing but the EndDialog inside WM_INITDIALOG can end this run.
TEST_F(DialogModal, EndDialogAlreadyInInitialisationEndsTheRunAtOnce) {
    set_dlg_responder([](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<BOOL> {
        if (m == WM_INITDIALOG) EndDialog(h, 7);
        return std::nullopt;
    });
    EXPECT_EQ(run(900, 0, {}), 7);
}

// The three failures strike at different stages: no template found, a control of unknown class,
// and the dialog window itself. The WM_ENABLE count of 0 is stricter than the enabled check before
// it, since it also rules out an owner that was disabled and then enabled again. The one top-level
// window left must be the owner, so a half-built 901 has to be taken down.
TEST_F(DialogModal, FailsWithMinusOneAndLeavesTheOwnerAsItWas) {
    HWND owner = make_owner();
    EXPECT_EQ(run(1234, owner, {}), -1) << "no such template";
    EXPECT_EQ(run(901, owner, {}), -1) << "a control that cannot be made";
    plat::inject_fault(plat::Fault::CreateDialog);
    EXPECT_EQ(run(900, owner, {}), -1) << "the dialog window cannot be made";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(recorder.count(WM_ENABLE, owner), 0u);
    EXPECT_EQ(plat::top_level_windows().size(), 1u) << "nothing is left behind";
}

TEST_F(DialogModal, TheOwnerIsDisabledMeanwhileAndGetsNoInput) {
    HWND owner = make_owner();
    bool disabled_during = false;
    int16_t r = run(900, owner,
                    {[&] {
                         // Sampled inside the step because the owner is enabled again by the time
                         // run() returns. The recorder is cleared next, so that the counts below
                         // cover only input made while the dialog is up.
                         disabled_during = !IsWindowEnabled(owner);
                         recorder.clear();
                         screen().click(790, 590);  // on the owner, away from the dialog
                         screen().move_mouse(780, 580);
                     },
                     [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(disabled_during);
    EXPECT_EQ(recorder.of({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_KEYDOWN, WM_CHAR}, owner)
                  .size(),
              0u);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again afterwards";
    EXPECT_EQ(GetActiveWindow(), owner) << "and active again";
}

// The run may undo only its own disabling. Enabling the owner unconditionally at the end would
// pass the test before this one and fail here.
TEST_F(DialogModal, AnOwnerThatWasAlreadyDisabledStaysDisabled) {
    HWND owner = make_owner();
    EnableWindow(owner, FALSE);
    run(900, owner, {[&] { key(VK_ESCAPE, 27); }});
    EXPECT_FALSE(IsWindowEnabled(owner));
}

TEST_F(DialogModal, TheSaversTimerTicksGoOnBehindTheDialogItOwns) {
    // A window like the saver's: top-most, covering the screen, without a caption.
    HWND owner = CreateWindowEx(WS_EX_TOPMOST, kRecordingClass, "", WS_POPUP | WS_VISIBLE, 0, 0,
                                800, 600, 0, 0, 1, 0);
    ASSERT_NE(owner, 0);
    ASSERT_TRUE(SetTimer(owner, 200, 50, nullptr));
    int64_t start = plat::now_ms();
    // Scheduled before the run, which blocks until the dialog closes. With no steps given, this
    // Escape is what ends it.
    screen().call_at(start + 1000, [&] { key(VK_ESCAPE, 27); });
    run(900, owner, {});
    auto ticks = recorder.of({WM_TIMER}, owner);
    // One second at 50 ms: 20 ticks, give or take the one in flight when Escape arrives.
    EXPECT_GE(ticks.size(), 19u);
    EXPECT_LE(ticks.size(), 21u);
    for (const Msg &m : ticks) {
        EXPECT_EQ(m.wParam, 200);
        // Posted, not sent: the ticks came through the message queue, so the dialog's own loop had
        // to fetch them and pass them on to a window that is not its own.
        EXPECT_EQ(m.how, How::Posted);
    }
}

namespace hook {
// What the hook saw, as pairs of hook code and message. This state is global because a hook is a
// plain function that can capture nothing, so the test must reset it before use.
std::vector<std::pair<int16_t, UINT>> seen;
HHOOK next = nullptr;
bool eat_escape = false;
// Logs the message before deciding on it, so an eaten key is counted too. Returning 1 tells the
// dialog loop that the message is dealt with and must not be dispatched; anything else goes down
// the chain through next, the value SetWindowsHook gave.
LRESULT proc(int16_t code, WPARAM wParam, LPMSG m) {
    seen.emplace_back(code, m->message);
    if (eat_escape && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) return 1;
    return DefHookProc(code, wParam, m, &next);
}
}  // namespace hook

TEST_F(DialogModal, EveryRetrievedMessagePassesTheMessageFilterFirst) {
    hook::seen.clear();
    hook::eat_escape = true;
    hook::next = SetWindowsHook(WH_MSGFILTER, hook::proc);
    char text[8] = "?";
    run(900, 0,
        {[&] { key(VK_ESCAPE, 27); },
         [&] {
             // Switched off only now, after the first Escape has been through the hook, so that
             // the Escape of the last step gets past it.
             hook::eat_escape = false;
             key('A', 'a');
         },
         [&] {
             // Read before the closing Escape, as the edit control goes with the dialog. The "?"
             // set above would show that nothing was read.
             GetDlgItemText(dlg(), 11, text, sizeof text);
             key(VK_ESCAPE, 27);
         }});
    // The hook outlives the run, so without this later tests would have their messages pass
    // through it.
    UnhookWindowsHook(WH_MSGFILTER, hook::proc);
    hook::eat_escape = false;
    // The first Escape was eaten by the hook, so the dialog went on, read the 'a' and closed on the second.
    EXPECT_STREQ(text, "a");
    int escapes = 0, keys = 0;
    for (auto [code, msg] : hook::seen) {
        EXPECT_EQ(code, MSGF_DIALOGBOX);
        if (msg == WM_KEYDOWN) ++keys;
    }
    for (const Msg &m : recorder.of({WM_COMMAND}))
        if (m.wParam == IDCANCEL) ++escapes;
    // Escape, A and Escape again make three key presses seen by the hook, while only the last
    // Escape became an IDCANCEL command.
    EXPECT_EQ(keys, 3);
    EXPECT_EQ(escapes, 1) << "the eaten Escape reached nobody";
}

TEST_F(DialogModal, ADialogOrAMessageBoxLeavesNoDrawingObjectsBehind) {
    // One baseline serves both runs below, so a leak in either the dialog or the message box shows
    // as a higher count at the end.
    std::size_t before = plat::gdi::live_object_count(), dcs = plat::gdi::live_dc_count();
    run(2003, 0, {[&] { type("12"); }, [&] { key(VK_TAB, 9); }, [&] { key(VK_ESCAPE, 27); }});
    script({[&] { key(VK_RETURN, 13); }},
           [] { return MessageBox(0, "text\nmore", "caption", MB_ICONHAND); });
    EXPECT_EQ(plat::gdi::live_object_count(), before);
    EXPECT_EQ(plat::gdi::live_dc_count(), dcs);
}

TEST_F(DialogModal, AQuitEndsTheRunAndIsHandedOn) {
    int16_t r = run(900, 0, {[&] { PostQuitMessage(5); }});
    EXPECT_EQ(r, 0);
    MSG m;
    // The run returns 0, not the exit code 5, and puts the quit back for the caller's loop.
    // GetMessage returns FALSE for WM_QUIT, and fetching it here also keeps it from lingering in
    // the queue.
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0)) << "the quit waits for the loop outside";
    EXPECT_EQ(m.wParam, 5);
}

// No EndDialog is called here, so there is no value to report and the result is 0, yet the owner
// must still be enabled again.
TEST_F(DialogModal, ADialogDestroyedUnderTheRunEndsIt) {
    HWND owner = make_owner();
    EXPECT_EQ(run(900, owner, {[&] { DestroyWindow(dlg()); }}), 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// The run keeps its own result: a dialog that was ended and then went before its loop looked at
// it again still reports what EndDialog was given.
HWND g_doomed = 0;
// A zero wParam in WM_ENABLE means the window is being disabled, which the run does to the owner
// after WM_INITDIALOG has stored the dialog in g_doomed. The dialog is thus destroyed with its
// result 7 already set. IsWindow skips the case where none is stored or it is already gone.
LRESULT DestroyDialogWhenDisabled(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENABLE && !wParam && IsWindow(g_doomed)) DestroyWindow(g_doomed);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(DialogModal, ADialogEndedAndThenDestroyedStillGivesItsResult) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DestroyDialogWhenDisabled;
    wc.lpszClassName = "DestroysItsDialog";
    ASSERT_TRUE(RegisterClass(&wc));
    struct Case {
        const char *name;
        bool owner_destroys;  // else the dialog's procedure destroys it after EndDialog at OK
        int16_t expected;
    } cases[] = {
        {"ended in WM_INITDIALOG, destroyed by its owner as the run disables it", true, 7},
        {"ended at OK and destroyed at once by its own procedure", false, 42},
    };
    for (const Case &c : cases) {
        // Forgets the dialog of the row before, whose handle must not be acted on in this one.
        g_doomed = 0;
        HWND owner = c.owner_destroys
                         ? CreateWindowEx(0, "DestroysItsDialog", "owner", WS_POPUP | WS_VISIBLE, 0,
                                          0, 800, 600, 0, 0, 1, 0)
                         : make_owner();
        ASSERT_NE(owner, 0) << c.name;
        set_dlg_responder([&c](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<BOOL> {
            if (m == WM_INITDIALOG && c.owner_destroys) {
                g_doomed = h;
                EndDialog(h, 7);
            }
            if (m == WM_COMMAND && w == IDOK && !c.owner_destroys) {
                EndDialog(h, 42);
                DestroyWindow(h);
                return TRUE;
            }
            return std::nullopt;
        });
        std::vector<Step> steps;
        // The first row ends itself during initialisation; only the second needs Enter to reach
        // its OK branch.
        if (!c.owner_destroys) steps.push_back([&] { key(VK_RETURN, 13); });
        EXPECT_EQ(run(900, owner, steps), c.expected) << c.name;
        EXPECT_FALSE(IsWindow(dlg())) << c.name;
        EXPECT_TRUE(IsWindowEnabled(owner)) << c.name;
        DestroyWindow(owner);
    }
}

// A non-zero answer to WM_INITDIALOG puts the focus on the first tab stop, edit 11, even if the
// procedure had moved it; zero leaves it alone. The second row, with focus set to Cancel (2) and
// TRUE returned, must therefore still end at 11.
TEST_F(DialogModal, InitialisationsFocusRule) {
    struct Case {
        const char *what;
        BOOL result;
        int set_focus_to;  // 0: the procedure sets none
        int expected;
    };
    const Case cases[] = {
        {"non-zero: the first tab stop", TRUE, 0, 11},
        {"non-zero overrides the procedure's choice", TRUE, 2, 11},
        {"zero: where the procedure put it", FALSE, 2, 2},
    };
    for (const Case &c : cases) {
        WPARAM first = 0;
        set_dlg_responder([&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<BOOL> {
            if (m != WM_INITDIALOG) return std::nullopt;
            first = w;
            if (c.set_focus_to) SetFocus(GetDlgItem(h, static_cast<int16_t>(c.set_focus_to)));
            return c.result;
        });
        // No control here has the id -2, so a step that never ran fails the comparison.
        int seen = -2;
        run(900, 0, {[&] {
                seen = focus_id();
                key(VK_ESCAPE, 27);
            }});
        EXPECT_EQ(seen, c.expected) << c.what;
        EXPECT_NE(first, 0) << "WM_INITDIALOG names the first tab stop";
    }
}

TEST_F(DialogModal, AHiddenTemplateIsShownAndPlacedOnItsOwnersClientArea) {
    HWND owner = make_owner(100, 50, 600, 500);
    RECT r{};
    bool visible = false;
    run(900, owner, {[&] {
            visible = IsWindowVisible(dlg());
            GetWindowRect(dlg(), &r);
            key(VK_ESCAPE, 27);
        }});
    EXPECT_TRUE(visible);
    // The client area starts 10 dialog units right of and below the owner's client origin.
    int cw = 0, ch = 0;
    // The font is made only to have cw and ch filled with its character cell size, so it can be
    // deleted at once.
    HFONT f = plat::dialog::make_dialog_font(8, "MS Sans Serif", cw, ch);
    DeleteObject(f);
    plat::dialog::FrameMetrics m = plat::dialog::frame_metrics();
    // The window rectangle includes the frame, so border and caption are added to reach the client
    // area. Horizontal units are quarters of cw and vertical ones eighths of ch: with a cell of 6
    // by 13, 10 units would be 15 pixels across and 16 down.
    EXPECT_EQ(r.left + m.border, 100 + MulDiv(10, static_cast<int16_t>(cw), 4));
    EXPECT_EQ(r.top + m.border + m.caption, 50 + MulDiv(10, static_cast<int16_t>(ch), 8));
}

TEST_F(DialogModal, ADialogIsKeptOnTheScreen) {
    // At 1000 units each way the dialog would start far beyond the 800 by 600 screen, so it has to
    // be moved back.
    plat::resource::add_test_dialogs(
        "DIALOG 902 1000 1000 100 40\nSTYLE 0x80C800C0\nCAPTION \"Far\"\nEND\n");
    RECT r{};
    run(902, 0, {[&] {
            GetWindowRect(dlg(), &r);
            key(VK_ESCAPE, 27);
        }});
    EXPECT_LE(r.right, 800);
    EXPECT_LE(r.bottom, 600);
    EXPECT_GE(r.left, 0);
}

TEST_F(DialogModal, NestedDialogsDisableTheOuterOneAndGiveItsFocusBack) {
    bool outer_disabled = false;
    HWND outer = 0;
    int focus_after = -1;
    set_dlg_responder([&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<BOOL> {
        // The check on h keeps an OK in the inner dialog from opening yet another. DialogBox
        // blocks inside this handler, so the remaining steps go on while the outer dialog is still
        // in the middle of its command, and focus_after is read only once the inner one has
        // closed.
        if (m == WM_COMMAND && w == 1 && h == outer) {
            // OK in the outer dialog runs an inner one over it.
            DialogBox(1, 900, h, recording_dlgproc);
            focus_after = GetFocus() ? GetWindowWord(GetFocus(), GWW_ID) : -1;
            return TRUE;
        }
        // Serves both dialogs, since h is whichever one was cancelled. The inner result is
        // dropped; the outer one gives the 3 checked below.
        if (m == WM_COMMAND && w == IDCANCEL) {
            EndDialog(h, 3);
            return TRUE;
        }
        return std::nullopt;
    });
    int16_t r = run(900, 0,
                    {[&] {
                         // Kept now, because the inner dialog will be open when the outer one is
                         // checked.
                         outer = dlg();
                         key(VK_TAB, 9);  // to OK
                     },
                     [&] { key(VK_RETURN, 13); },
                     [&] {
                         outer_disabled = !IsWindowEnabled(outer);
                         key(VK_ESCAPE, 27);  // closes the inner one
                     },
                     [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(r, 3);
    EXPECT_TRUE(outer_disabled);
    EXPECT_EQ(focus_after, 1) << "the OK button had the focus before and has it again";
}

}  // namespace
