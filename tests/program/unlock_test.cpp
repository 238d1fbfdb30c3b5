// The password gate: the unlock prompt and the wrong-password notice, driven by keys and clicks
// on the headless screen while the clock ticks on, and the full story inside the running saver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"

using sweet_test::ProgramTest;

namespace {

// "pw1" and "AB" with their stored forms, worked out by hand in password_scrambler_test.cpp.
constexpr char kStoredPw1[] = ";7X";
constexpr char kStoredAB[] = "Ak";

std::string Protected(const std::string &flag, const char *stored) {
    std::string ini = "[ScreenSaver.Sweetsav]\nPWProtected=" + flag + "\n";
    if (stored) ini += std::string("[ScreenSaver]\nPassword=") + stored + "\n";
    return ini;
}

int g_owner_ticks = 0;

LRESULT OwnerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) ++g_owner_ticks;
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

std::vector<HWND> Dialogs() {
    std::vector<HWND> out;
    for (HWND h : plat::top_level_windows())
        if (IsWindow(h) && plat::dialog::state_of(h)) out.push_back(h);
    return out;
}

// The prompt has the password field; the notice has the icon without one.
HWND Prompt() {
    for (HWND h : Dialogs())
        if (GetDlgItem(h, 107)) return h;
    return 0;
}
std::vector<HWND> Notices() {
    std::vector<HWND> out;
    for (HWND h : Dialogs())
        if (!GetDlgItem(h, 107) && GetDlgItem(h, 108)) out.push_back(h);
    return out;
}

std::string Text(HWND h) {
    char buf[256];
    GetWindowText(h, buf, sizeof buf);
    return buf;
}

// A plain owner with a ticking timer stands in for the saver window, so that the gate can be
// called directly and the virtual clock runs on while its dialogs wait.
class Gate : public ProgramTest {
  protected:
    void SetUp() override {
        hMainInstance = 1;
        load_strings();
        g_owner_ticks = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = 1;
        wc.lpszClassName = "GateTestOwner";
        ASSERT_TRUE(RegisterClass(&wc));
        owner = CreateWindowEx(0, "GateTestOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0,
                               1, 0);
        ASSERT_NE(owner, 0);
        ASSERT_TRUE(SetTimer(owner, 1, 50, nullptr));
    }

    // Runs `step` `ms` milliseconds from now, as input would arrive.
    void at(int64_t ms, std::function<void()> step) {
        last_step = std::max(last_step, plat::now_ms() + ms);
        screen().call_at(plat::now_ms() + ms, std::move(step));
    }

    // Calls the gate; a dialog still open after a minute of virtual time is ended with -2.
    // Afterwards the clock runs on until every step has run, so that none outlives its test case.
    int16_t ask() {
        int call = ++calls;
        screen().call_at(plat::now_ms() + 60000, [this, call] {
            if (call != calls) return;
            ADD_FAILURE() << "a dialog was still open after a minute";
            for (HWND h : Dialogs()) EndDialog(h, -2);
        });
        int16_t r = fnGetPassword(owner);
        ++calls;
        MSG m;
        while (plat::now_ms() <= last_step && GetMessage(&m, 0, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        return r;
    }

    void type(const std::string &s) { screen().type(s); }
    void click(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        screen().click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void enter() { screen().key(VK_RETURN, 13); }
    void escape() { screen().key(VK_ESCAPE, 27); }

    HWND owner = 0;
    int calls = 0;
    int64_t last_step = 0;
};

TEST_F(Gate, ProtectionOffAllowsTheCloseWithoutADialog) {
    const char *files[] = {
        nullptr,                               // no file at all
        "[ScreenSaver.Sweetsav]\nSpeed=50\n",  // no flag
        "[ScreenSaver.Sweetsav]\nPWProtected=0\n[ScreenSaver]\nPassword=;7X\n",
        "[ScreenSaver.Sweetsav]\nPWProtected=no\n",  // reads as the integer 0
        "[ScreenSaver]\nPWProtected=1\n",            // another section's flag
    };
    for (const char *f : files) {
        if (f) config.write(f);
        bool opened = false;
        at(1, [&] { opened = !Dialogs().empty(); });
        EXPECT_EQ(ask(), 1) << (f ? f : "no file");
        EXPECT_TRUE(Dialogs().empty());
        EXPECT_FALSE(opened);
    }
}

TEST_F(Gate, AnyNonZeroFlagOpensThePromptAndCancelRefuses) {
    struct Case {
        const char *flag;
        bool by_escape;
    } cases[] = {{"1", false}, {"2", true}, {"65535", false}, {"-1", true}};
    for (const Case &c : cases) {
        config.write(Protected(c.flag, kStoredPw1));
        HWND seen = 0;
        at(100, [&] {
            seen = Prompt();
            if (c.by_escape)
                escape();
            else
                click(GetDlgItem(seen, IDCANCEL));
        });
        EXPECT_EQ(ask(), 0) << "flag " << c.flag;
        EXPECT_NE(seen, 0) << "flag " << c.flag;
        EXPECT_TRUE(Dialogs().empty()) << "flag " << c.flag;
    }
}

TEST_F(Gate, ThePromptOpensReadyForThePassword) {
    config.write(Protected("1", kStoredPw1));
    at(100, [&] {
        HWND p = Prompt();
        ASSERT_NE(p, 0);
        EXPECT_EQ(Text(p), "Sweetfall Hearts");
        EXPECT_TRUE(IsWindowVisible(p));
        EXPECT_EQ(plat::find_window(p)->owner, owner);
        EXPECT_FALSE(IsWindowEnabled(owner)) << "the prompt is modal";
        EXPECT_EQ(SendDlgItemMessage(p, 108, STM_GETICON, 0, 0), LoadIcon(0, IDI_EXCLAMATION));
        EXPECT_EQ(GetFocus(), GetDlgItem(p, 107));
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(p, 107)), 0);
        EXPECT_TRUE(plat::dialog::close_disabled(p)) << "Close is greyed in the system menu";
        // The field takes 20 characters and no 21st.
        type("abcdefghijklmnopqrstu");
    });
    at(200, [&] {
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(Prompt(), 107)), 20);
        escape();
    });
    EXPECT_EQ(ask(), 0);
}

TEST_F(Gate, TheRightPasswordInAnyLetterCaseAllowsTheClose) {
    config.write(Protected("1", kStoredPw1));
    for (const char *typed : {"pw1", "PW1", "Pw1", "pW1"}) {
        bool notice = false;
        at(100, [&] {
            type(typed);
            enter();
        });
        at(150, [&] { notice = !Notices().empty(); });
        EXPECT_EQ(ask(), 1) << typed;
        EXPECT_FALSE(notice) << typed;
        EXPECT_TRUE(Dialogs().empty()) << typed;
    }
}

TEST_F(Gate, AWrongPasswordShowsExactlyOneNoticeAndRefuses) {
    config.write(Protected("1", kStoredPw1));
    HWND prompt = 0;
    size_t notices = 0;
    at(100, [&] {
        prompt = Prompt();
        type("pw2");
        enter();
    });
    at(200, [&] {
        std::vector<HWND> n = Notices();
        notices = n.size();
        ASSERT_EQ(n.size(), 1u);
        HWND notice = n[0];
        EXPECT_TRUE(IsWindow(prompt)) << "the prompt waits behind its notice";
        EXPECT_EQ(plat::find_window(notice)->owner, prompt);
        EXPECT_EQ(Text(notice), "Sweetfall Hearts");
        EXPECT_TRUE(IsWindowVisible(notice));
        EXPECT_EQ(SendDlgItemMessage(notice, 108, STM_GETICON, 0, 0), LoadIcon(0, IDI_HAND));
        EXPECT_EQ(GetActiveWindow(), notice);
        // While the notice is up, the prompt lets go of the activation and of the window commands.
        EXPECT_EQ(DLGGETPASSWORD(prompt, WM_NCACTIVATE, 0, 0), 0);
        EXPECT_EQ(DLGGETPASSWORD(prompt, WM_ACTIVATE, 0, 0), 0);
        EXPECT_EQ(DLGGETPASSWORD(prompt, WM_SYSCOMMAND, SC_NEXTWINDOW, 0), 0);
        EXPECT_EQ(DLGGETPASSWORD(prompt, WM_SYSCOMMAND, SC_PREVWINDOW, 0), 0);
        EXPECT_EQ(DLGGETPASSWORD(prompt, WM_SYSCOMMAND, SC_TASKLIST, 0), 1);
        // The notice is not moved: it stands where its template puts it, over the prompt.
        plat::dialog::DialogState *s = plat::dialog::state_of(notice);
        POINT o = plat::client_origin_on_screen(prompt);
        POINT n0 = plat::client_origin_on_screen(notice);
        EXPECT_EQ(n0.x, o.x + MulDiv(8, (int16_t)s->char_width, 4));
        EXPECT_EQ(n0.y, o.y + MulDiv(16, (int16_t)s->char_height, 8));
        enter();
    });
    at(300, [&] { EXPECT_EQ(Prompt(), 0) << "the prompt ends with its notice"; });
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(notices, 1u);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Gate, WithNoStoredPasswordOnlyTheEmptyEntryMatches) {
    for (const char *stored : {(const char *)nullptr, ""}) {
        config.write(Protected("1", stored));
        at(100, [&] { enter(); });
        EXPECT_EQ(ask(), 1) << "empty entry";

        bool notice = false;
        at(100, [&] {
            type("x");
            enter();
        });
        at(200, [&] {
            notice = Notices().size() == 1;
            enter();
        });
        EXPECT_EQ(ask(), 0) << "typed text";
        EXPECT_TRUE(notice);
    }
}

TEST_F(Gate, TheFileIsReadAfreshAtEveryRequestAndEveryOk) {
    config.write(Protected("1", kStoredPw1));
    at(100, [&] {
        type("pw1");
        enter();
    });
    EXPECT_EQ(ask(), 1);

    config.write(Protected("0", kStoredPw1));
    EXPECT_EQ(ask(), 1) << "protection switched off in the file";

    config.write(Protected("1", kStoredAB));
    at(100, [&] {
        type("pw1");
        enter();
    });
    at(200, [&] { enter(); });  // the notice
    EXPECT_EQ(ask(), 0) << "the old password no longer matches";

    // Changed while the prompt is open: the OK reads the file as it is then.
    at(100, [&] {
        type("pw1");
        config.write(Protected("1", kStoredPw1));
        enter();
    });
    EXPECT_EQ(ask(), 1);
}

TEST_F(Gate, SystemCommandsAndDeactivationDoNothingInThePrompt) {
    config.write(Protected("1", kStoredPw1));
    HWND prompt = 0;
    at(100, [&] {
        prompt = Prompt();
        type("pw");
        screen().key(VK_F4, 0, /*alt=*/true);
        for (WPARAM cmd : {SC_CLOSE, SC_TASKLIST, SC_NEXTWINDOW, SC_PREVWINDOW, SC_HOTKEY})
            PostMessage(prompt, WM_SYSCOMMAND, cmd, 0);
    });
    at(200, [&] {
        EXPECT_TRUE(IsWindow(prompt));
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(GetActiveWindow(), prompt);
        // Nothing may take the activation from it.
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
        EXPECT_EQ(GetActiveWindow(), prompt);
        EnableWindow(owner, FALSE);
        // What was typed is still there: only OK and Cancel end the prompt.
        type("1");
        enter();
    });
    EXPECT_EQ(ask(), 1);
}

TEST_F(Gate, TheNoticeSwallowsOnlyWhatItsTableSays) {
    config.write(Protected("1", kStoredPw1));
    HWND notice = 0;
    at(100, [&] {
        type("nope");
        enter();
    });
    at(200, [&] {
        ASSERT_EQ(Notices().size(), 1u);
        notice = Notices()[0];
        for (WPARAM cmd : {SC_TASKLIST, SC_NEXTWINDOW, SC_PREVWINDOW, SC_HOTKEY})
            PostMessage(notice, WM_SYSCOMMAND, cmd, 0);
    });
    at(300, [&] {
        EXPECT_TRUE(IsWindow(notice)) << "the window commands are swallowed";
        EXPECT_EQ(GetActiveWindow(), notice);
        // Close is not swallowed: it answers the notice like its OK.
        PostMessage(notice, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(ask(), 0);
    EXPECT_FALSE(IsWindow(notice));
}

TEST_F(Gate, ThePromptIsCentredWhateverItsTemplatePosition) {
    // The embedded template, and the same one placed elsewhere.
    std::string rc(*plat::resource::file("dialogs.rc"));
    size_t at2001 = rc.find("DIALOG 2001 250 175 170 96");
    ASSERT_NE(at2001, std::string::npos);
    std::string block = rc.substr(at2001, rc.find("END", at2001) + 3 - at2001);
    struct Case {
        int width, height;
        const char *position;  // nullptr: as embedded
    } cases[] = {
        {1024, 768, nullptr}, {801, 601, nullptr}, {1024, 768, "0 0"}, {640, 480, "300 200"}};
    for (const Case &c : cases) {
        plat::headless::Options o;
        o.width = c.width;
        o.height = c.height;
        screen(o);
        SetUp();
        plat::resource::clear_test_dialogs();
        if (c.position) {
            std::string moved = block;
            moved.replace(0, std::string("DIALOG 2001 250 175").size(),
                          std::string("DIALOG 2001 ") + c.position);
            plat::resource::add_test_dialogs(moved);
        }
        config.write(Protected("1", kStoredPw1));
        at(100, [&] {
            RECT r;
            GetWindowRect(Prompt(), &r);
            int w = r.right - r.left, h = r.bottom - r.top;
            // Half the screen less half the window, each half truncated toward zero.
            EXPECT_EQ(r.left, c.width / 2 - w / 2) << c.width << "x" << c.height;
            EXPECT_EQ(r.top, c.height / 2 - h / 2) << c.width << "x" << c.height;
            escape();
        });
        EXPECT_EQ(ask(), 0);
    }
    plat::resource::clear_test_dialogs();
}

TEST_F(Gate, TheClockRunsOnWhileThePromptWaits) {
    config.write(Protected("1", kStoredPw1));
    int before = 0;
    at(100, [&] { before = g_owner_ticks; });
    at(600, [&] {
        EXPECT_GE(g_owner_ticks - before, 9) << "the owner's ticks arrive behind the prompt";
        escape();
    });
    EXPECT_EQ(ask(), 0);
}

TEST_F(Gate, FailuresRefuseTheClose) {
    config.write(Protected("1", kStoredPw1));
    // No callable instance, or no prompt at all: the saver stays.
    for (plat::Fault f : {plat::Fault::MakeProcInstance, plat::Fault::CreateDialog}) {
        plat::inject_fault(f);
        EXPECT_EQ(ask(), 0);
        EXPECT_TRUE(Dialogs().empty());
    }
    // A notice that cannot be shown: the wrong entry still ends the prompt with 0.
    at(100, [&] {
        type("wrong");
        plat::inject_fault(plat::Fault::CreateDialog);
        enter();
    });
    EXPECT_EQ(ask(), 0);
    EXPECT_TRUE(Dialogs().empty());
}

// The procedures' answers to the messages of their tables, outside any dialog.
TEST(UnlockProcedures, ThePromptAnswersItsTable) {
    ResetPassword();
    MyHelpMessage = 0xC123;
    const HWND dlg = 0x1234;
    struct Row {
        UINT msg;
        WPARAM wParam;
        BOOL result;
    } rows[] = {
        {WM_ACTIVATE, 0, 1},
        {WM_ACTIVATE, 1, 0},
        {WM_ACTIVATE, 2, 0},
        {WM_ACTIVATEAPP, 0, 1},
        {WM_ACTIVATEAPP, 1, 0},
        {WM_NCACTIVATE, 0, 1},
        {WM_NCACTIVATE, 1, 0},
        {WM_SYSCOMMAND, SC_NEXTWINDOW, (BOOL)dlg},
        {WM_SYSCOMMAND, SC_PREVWINDOW, (BOOL)dlg},
        {WM_SYSCOMMAND, SC_CLOSE, 1},
        {WM_SYSCOMMAND, SC_TASKLIST, 1},
        {WM_SYSCOMMAND, SC_HOTKEY, 1},
        {WM_SYSCOMMAND, SC_MOVE, 0},
        {WM_SYSCOMMAND, SC_SCREENSAVE, 0},
        {WM_SYSCOMMAND, SC_CLOSE + 1, 0},
        {WM_COMMAND, 107, 0},
        {WM_COMMAND, 3, 0},
        {0xC123, 0, 0},
        {WM_TIMER, 200, 0},
        {WM_KEYDOWN, VK_F1, 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(DLGGETPASSWORD(dlg, r.msg, r.wParam, 0), r.result)
            << "message 0x" << std::hex << r.msg << " wParam 0x" << r.wParam;
    MyHelpMessage = 0;
}

TEST(UnlockProcedures, TheNoticeAnswersItsTable) {
    ResetPassword();
    const HWND dlg = 0x4321;
    struct Row {
        UINT msg;
        WPARAM wParam;
        BOOL result;
    } rows[] = {
        {WM_NCACTIVATE, 0, 1},
        {WM_NCACTIVATE, 1, 0},
        {WM_ACTIVATE, 0, 0},
        {WM_ACTIVATEAPP, 0, 0},
        {WM_SYSCOMMAND, SC_NEXTWINDOW, (BOOL)dlg},
        {WM_SYSCOMMAND, SC_PREVWINDOW, (BOOL)dlg},
        {WM_SYSCOMMAND, SC_TASKLIST, 1},
        {WM_SYSCOMMAND, SC_HOTKEY, 1},
        {WM_SYSCOMMAND, SC_CLOSE, 0},
        {WM_SYSCOMMAND, SC_MOVE, 0},
        {WM_TIMER, 1, 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(DLGINVALIDPASSWORD(dlg, r.msg, r.wParam, 0), r.result)
            << "message 0x" << std::hex << r.msg << " wParam 0x" << r.wParam;
    // Any command answers it; from then on it gives up the activation.
    EXPECT_EQ(DLGINVALIDPASSWORD(dlg, WM_COMMAND, 77, 0), 1);
    EXPECT_EQ(DLGINVALIDPASSWORD(dlg, WM_NCACTIVATE, 0, 0), 0);
    ResetPassword();
}

// The gate inside the running saver: input opens the prompt, and the saver goes on behind it.
class RunningSaver : public ProgramTest {
  protected:
    // The default saver behaviour keeps its closing flag across runs of one process.
    void SetUp() override { ResetDefSaver(); }
    void at(int64_t ms, std::function<void()> step) {
        screen().call_at(plat::now_ms() + ms, std::move(step));
    }
    int16_t run() {
        // A saver still up after two minutes of virtual time is closed, and the case fails.
        at(120000, [] {
            if (!IsWindow(hMainWindow)) return;
            ADD_FAILURE() << "the saver was still running after two minutes";
            for (HWND h : Dialogs()) EndDialog(h, -2);
            PostMessage(hMainWindow, WM_CLOSE, 0, 0);
        });
        std::string line = "/s";
        return WINMAIN(1, 0, line.data(), SW_SHOWNORMAL);
    }
};

TEST_F(RunningSaver, AWrongPasswordKeepsTheSaverAndTheNextKeyAsksAgain) {
    config.write(Protected("1", kStoredPw1));
    HWND first = 0;
    uint32_t random_before = 0;
    testing::internal::CaptureStderr();
    at(100, [&] { screen().key(VK_SPACE, ' '); });
    at(200, [&] {
        first = Prompt();
        ASSERT_NE(first, 0) << "a key opens the prompt";
        random_before = RandomState();
        screen().type("pw2");
        screen().key(VK_RETURN, 13);
    });
    at(400, [&] {
        EXPECT_NE(RandomState(), random_before) << "the hearts go on behind the prompt";
        EXPECT_EQ(Notices().size(), 1u);
        screen().key(VK_RETURN, 13);
    });
    at(500, [&] {
        EXPECT_TRUE(Dialogs().empty());
        EXPECT_TRUE(IsWindow(hMainWindow)) << "the saver stays";
        EXPECT_EQ(GetFocus(), hMainWindow);
        screen().key('A', 'a');
    });
    at(600, [&] {
        HWND second = Prompt();
        ASSERT_NE(second, 0) << "the next key opens a new prompt";
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(second, 107)), 0) << "with an empty field";
        EXPECT_EQ(Notices().size(), 0u);
        screen().type("PW1");
        screen().key(VK_RETURN, 13);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(IsWindow(hMainWindow)) << "the right password ends the saver";
    std::string err = testing::internal::GetCapturedStderr();
    for (const char *secret : {"pw2", "PW2", "pw1", "PW1", kStoredPw1})
        EXPECT_EQ(err.find(secret), std::string::npos) << "\"" << secret << "\" reached stderr";
}

TEST_F(RunningSaver, F1InThePromptDoesNothing) {
    config.write(Protected("1", kStoredPw1));
    HWND prompt = 0;
    at(100, [&] { screen().key(VK_SPACE, ' '); });
    at(200, [&] {
        prompt = Prompt();
        ASSERT_NE(prompt, 0);
        screen().type("pw");
        screen().key(VK_F1);
    });
    at(300, [&] {
        EXPECT_EQ(Prompt(), prompt);
        EXPECT_EQ(Notices().size(), 0u);
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(prompt, 107)), 2);
        for (HWND h : plat::top_level_windows()) EXPECT_NE(Text(h), "Sweetfall Hearts Help");
        screen().key(VK_ESCAPE, 27);
    });
    at(400, [&] {
        EXPECT_TRUE(Dialogs().empty());
        PostMessage(hMainWindow, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
