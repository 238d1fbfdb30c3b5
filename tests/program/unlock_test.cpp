// The password gate: the unlock prompt and the wrong-password notice, driven by keys and clicks
// on the headless screen while the clock ticks on, and the full story inside the running saver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "platform/controls/controls.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "settings/settings.h"
#include "tests/support/core_dumps.h"
#include "tests/support/gate_fixture.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_password.h"

using sweet_test::Dialogs;
using sweet_test::GateTest;
using sweet_test::ProgramTest;
using sweet_test::Prompt;

namespace {

// "pw1" and "AB" with their stored forms, worked out by hand in password_scrambler_test.cpp.
using sweet_test::kStoredTestPassword;
constexpr char kStoredAB[] = "Ak";

// Two passwords whose stored forms differ only in letter case, worked out by hand (chain start
// byte 0x6B, length 2; a step in brackets is refused, as it would leave the accepted set):
//   "AP": pass 1: 'A' 41 ^02 = 43, ^6B = 28; 'P' 50 ^02 = 52, ^01 = 53, ^28 = 7B.
//         pass 2: 7B ^02 = 79, [^6B = 12]; 28 ^02 = 2A, ^00 = 2A, ^79 = 53.  Stored form "Sy".
//   "A3": pass 1: 'A' to 28 as above; '3' 33 ^02 = 31, ^01 = 30, [^28 = 18].
//         pass 2: 30 ^02 = 32, ^6B = 59; 28 ^02 = 2A, ^00 = 2A, ^59 = 73.  Stored form "sY".
constexpr char kStoredAP[] = "Sy";

std::string Protected(const std::string &flag, const char *stored) {
    std::string ini = "[ScreenSaver.Sweetsav]\nPWProtected=" + flag + "\n";
    if (stored) ini += std::string("[ScreenSaver]\nPassword=") + stored + "\n";
    return ini;
}

// The notice has the icon and no password field.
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
class Gate : public GateTest {
  protected:
    void type(const std::string &s) { screen().type(s); }
    void click(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        screen().click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void enter() { screen().key(VK_RETURN, 13); }
    void escape() { screen().key(VK_ESCAPE, 27); }
};

TEST_F(Gate, ProtectionOffAllowsTheCloseWithoutADialog) {
    const std::string off_with_password =
        std::string("[ScreenSaver.Sweetsav]\nPWProtected=0\n[ScreenSaver]\nPassword=") +
        kStoredTestPassword + "\n";
    const char *files[] = {
        nullptr,                               // no file at all
        "[ScreenSaver.Sweetsav]\nSpeed=50\n",  // no flag
        off_with_password.c_str(),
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
        config.write(Protected(c.flag, kStoredTestPassword));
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
    config.write(Protected("1", kStoredTestPassword));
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
    config.write(Protected("1", kStoredTestPassword));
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
    config.write(Protected("1", kStoredTestPassword));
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
    config.write(Protected("1", kStoredTestPassword));
    at(100, [&] {
        type("pw1");
        enter();
    });
    EXPECT_EQ(ask(), 1);

    config.write(Protected("0", kStoredTestPassword));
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
        config.write(Protected("1", kStoredTestPassword));
        enter();
    });
    EXPECT_EQ(ask(), 1);
}

TEST_F(Gate, AReadThatFailsKeepsTheFlagAndTheStoredFormInForce) {
    // Its first mebibyte says: no protection, no password. A file that big is not read at all.
    std::string oversized = Protected("0", "");
    while (oversized.size() <= (1u << 20)) oversized += "; padding padding padding padding\n";
    const std::string path = config.path();
    struct Fault {
        const char *name;
        std::function<void()> apply;
    } faults[] = {
        {"deleted", [] {}},
        {"a folder", [&] { mkdir(path.c_str(), 0700); }},
        {"empty", [&] { config.write(""); }},
        {"garbage", [&] { config.write("\x01\xff=]\n[\n==\n"); }},
        {"cut in its section name", [&] { config.write("[ScreenSaver.Swee"); }},
        {"without the keys",
         [&] { config.write("[ScreenSaver.Sweetsav]\nSpeed=50\n[ScreenSaver]\nOther=1\n"); }},
        {"without the sections", [&] { config.write("[Other]\nPWProtected=0\nPassword=\n"); }},
        {"over a mebibyte", [&] { config.write(oversized); }},
    };
    config.write(Protected("1", kStoredTestPassword));
    at(100, [&] {
        type("pw1");
        enter();
    });
    ASSERT_EQ(ask(), 1) << "the flag and the stored form read";

    for (const Fault &f : faults) {
        SCOPED_TRACE(f.name);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        f.apply();
        // Still protected, and the empty entry is still wrong.
        HWND prompt = 0;
        size_t notices = 0;
        at(100, [&] {
            prompt = Prompt();
            enter();
        });
        at(200, [&] {
            notices = Notices().size();
            enter();
        });
        EXPECT_EQ(ask(), 0);
        EXPECT_NE(prompt, 0) << "the prompt opened";
        EXPECT_EQ(notices, 1u);
        // The password in force still opens it.
        at(100, [&] {
            type("pw1");
            enter();
        });
        EXPECT_EQ(ask(), 1);
    }
}

TEST_F(Gate, StoredFormsThatDifferOnlyInLetterCaseDoNotOpenEachOther) {
    config.write(Protected("1", kStoredAP));
    for (const char *typed : {"a3", "A3"}) {
        bool notice = false;
        at(100, [&] {
            type(typed);
            enter();
        });
        at(200, [&] {
            notice = Notices().size() == 1;
            enter();
        });
        EXPECT_EQ(ask(), 0) << typed << " opens the stored form of \"AP\"";
        EXPECT_TRUE(notice) << typed;
    }
    // The password itself is still blind to letter case.
    for (const char *typed : {"AP", "ap", "aP"}) {
        at(100, [&] {
            type(typed);
            enter();
        });
        EXPECT_EQ(ask(), 1) << typed;
    }
}

TEST_F(Gate, CharactersTheCodePageCannotHoldShowNothingAndBeep) {
    config.write(Protected("1", kStoredTestPassword));
    int beeps = screen().beeps();
    size_t shown = 99;
    at(100, [&] {
        type("pw");
        for (int i = 0; i < 3; ++i) screen().key_outside_1252();
        type("1");
    });
    at(200, [&] {
        shown = plat::controls::edit_display_text(GetDlgItem(Prompt(), 107)).size();
        enter();
    });
    EXPECT_EQ(ask(), 1) << "what was refused is not part of the entry";
    EXPECT_EQ(shown, 3u) << "three stars, none for the refused characters";
    EXPECT_EQ(screen().beeps(), beeps + 3);
}

TEST_F(Gate, TheGateKeepsItsMemoryOutOfCoreFiles) {
    config.write(Protected("1", kStoredTestPassword));
    // In a child process, which starts dumpable and allowed core files.
    int result = sweet_test::run_unprivileged(config, [&] {
        if (!sweet_test::allow_core_dumps()) return 3;
        bool off = false;
        at(100, [&] {
            off = sweet_test::core_dumps_off();
            escape();
        });
        if (ask() != 0) return 2;
        return off ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "1: core files were possible while the prompt was open; 3: the child "
                            "could not allow core files to begin with";
}

TEST(RetryWait, FreeTwiceThenTwoSecondsDoublingToHalfAMinute) {
    const struct {
        int16_t failures;
        DWORD ms;
    } rows[] = {{0, 0},    {1, 0},     {2, 0},     {3, 2000},  {4, 4000},
                {5, 8000}, {6, 16000}, {7, 30000}, {8, 30000}, {0x7FFF, 30000}};
    for (const auto &r : rows) EXPECT_EQ(RetryWait(r.failures), r.ms) << r.failures;
}

TEST_F(Gate, SystemCommandsAndDeactivationDoNothingInThePrompt) {
    config.write(Protected("1", kStoredTestPassword));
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
    config.write(Protected("1", kStoredTestPassword));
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
        config.write(Protected("1", kStoredTestPassword));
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
    config.write(Protected("1", kStoredTestPassword));
    int before = 0;
    at(100, [&] { before = owner_ticks(); });
    at(600, [&] {
        EXPECT_GE(owner_ticks() - before, 9) << "the owner's ticks arrive behind the prompt";
        escape();
    });
    EXPECT_EQ(ask(), 0);
}

TEST_F(Gate, FailuresRefuseTheClose) {
    config.write(Protected("1", kStoredTestPassword));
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

  public:
    void at(int64_t ms, std::function<void()> step) {
        screen().call_at(plat::now_ms() + ms, std::move(step));
    }
    void at_abs(int64_t ms, std::function<void()> step) { screen().call_at(ms, std::move(step)); }
    void click(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        screen().click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

  protected:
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
    config.write(Protected("1", kStoredTestPassword));
    HWND first = 0;
    uint32_t random_before = 0;
    testing::internal::CaptureStderr();
    at(100, [&] { screen().key(VK_SHIFT); });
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
        screen().key(VK_SHIFT);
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
    for (const char *secret : {"pw2", "PW2", "pw1", "PW1", kStoredTestPassword})
        EXPECT_EQ(err.find(secret), std::string::npos) << "\"" << secret << "\" reached stderr";
}

TEST_F(RunningSaver, ProtectionOnAtTheStartStaysOnForTheRun) {
    config.write(Protected("1", kStoredTestPassword));
    bool prompt_flag_off = false, prompt_no_file = false;
    at(100, [&] {
        config.write(Protected("0", kStoredTestPassword));
        screen().key(VK_SHIFT);
    });
    at(200, [&] {
        prompt_flag_off = Prompt() != 0;
        screen().key(VK_ESCAPE, 27);
    });
    at(300, [&] {
        std::error_code ec;
        std::filesystem::remove(config.path(), ec);
        screen().key(VK_SHIFT);
    });
    at(400, [&] {
        prompt_no_file = Prompt() != 0;
        screen().type("pw1");
        screen().key(VK_RETURN, 13);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(prompt_flag_off) << "the flag switched off in the file";
    EXPECT_TRUE(prompt_no_file) << "the file gone";
    EXPECT_FALSE(IsWindow(hMainWindow)) << "the password read at the start ends the saver";
}

TEST_F(RunningSaver, AnOversizedFileAtTheStartProtectsWithThePasswordItHolds) {
    // Read at the start as the flag is, from its first mebibyte: protection and the password.
    std::string ini = Protected("1", kStoredTestPassword);
    while (ini.size() <= (1u << 20)) ini += "; padding padding padding padding\n";
    config.write(ini);
    bool empty_refused = false;
    at(100, [&] { screen().key(VK_SHIFT); });
    at(200, [&] { screen().key(VK_RETURN, 13); });
    at(300, [&] {
        empty_refused = Notices().size() == 1;
        screen().key(VK_RETURN, 13);
    });
    at(400, [&] { screen().key(VK_SHIFT); });
    at(500, [&] {
        screen().type("pw1");
        screen().key(VK_RETURN, 13);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(empty_refused) << "the empty entry is wrong";
    EXPECT_FALSE(IsWindow(hMainWindow)) << "the password ends the saver";
}

// A wrong entry with its notice, as the keys come.
void WrongEntry(RunningSaver *t, int64_t at_ms) {
    t->at_abs(at_ms, [] { plat::headless::current()->key(VK_SHIFT); });
    t->at_abs(at_ms + 10, [] {
        plat::headless::current()->type("bad");
        plat::headless::current()->key(VK_RETURN, 13);
    });
    t->at_abs(at_ms + 20, [] { plat::headless::current()->key(VK_RETURN, 13); });
}

TEST_F(RunningSaver, AfterTheThirdWrongPasswordTheNoticeWaitsAndDropsWhatIsTyped) {
    config.write(Protected("1", kStoredTestPassword));
    std::string text_waiting, text_after;
    bool still_up = false;
    uint32_t random_before = 0;
    HWND notice = 0;
    // Two free attempts, and the third starts a wait of 2 s at about 1010 ms.
    WrongEntry(this, 100);
    WrongEntry(this, 500);
    at_abs(1000, [] { plat::headless::current()->key(VK_SHIFT); });
    at_abs(1010, [&] {
        screen().type("bad");
        screen().key(VK_RETURN, 13);
    });
    at_abs(1100, [&] {
        ASSERT_EQ(Notices().size(), 1u);
        notice = Notices()[0];
        text_waiting = Text(GetDlgItem(notice, -1));
        random_before = RandomState();
        // What is typed while it waits is dropped, Enter and Esc included.
        screen().type("pw1");
        screen().key(VK_RETURN, 13);
        screen().key(VK_ESCAPE, 27);
        click(GetDlgItem(notice, IDOK));
    });
    at_abs(2900, [&] {
        still_up = IsWindow(notice) && Prompt() != 0;
        EXPECT_NE(RandomState(), random_before) << "the hearts go on while it waits";
    });
    at_abs(3100, [&] {
        ASSERT_TRUE(IsWindow(notice));
        text_after = Text(GetDlgItem(notice, -1));
        screen().key(VK_RETURN, 13);
    });
    at_abs(3200, [&] {
        EXPECT_TRUE(Dialogs().empty());
        screen().key(VK_SHIFT);
    });
    at_abs(3300, [&] {
        HWND p = Prompt();
        ASSERT_NE(p, 0);
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(p, 107)), 0) << "nothing typed was kept";
        screen().type("pw1");
        screen().key(VK_RETURN, 13);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(text_waiting, "Incorrect password;\n\nWait 2 seconds before you try again.");
    EXPECT_TRUE(still_up) << "the notice and its prompt stay until the wait is over";
    EXPECT_EQ(text_after, "Incorrect password;\n\nCheck your screen saver password and try again.");
    EXPECT_FALSE(IsWindow(hMainWindow)) << "the right password after the wait ends the saver";
}

// The key that wakes a protected saver: one that types a character gives the field its first
// character, so that a password typed straight away arrives whole; one that types nothing only
// opens the prompt.
struct WakeKey {
    const char *name;
    uint16_t vk;  // 0: no key of its own, the password's first letter wakes the saver
};

void PrintTo(const WakeKey &k, std::ostream *os) { *os << k.name; }

class PasswordStraightAway : public RunningSaver, public testing::WithParamInterface<WakeKey> {};

TEST_P(PasswordStraightAway, EndsTheSaver) {
    config.write(Protected("1", kStoredTestPassword));
    at(100, [&] {
        if (GetParam().vk) screen().key(GetParam().vk);
        screen().type("pw1");
        screen().key(VK_RETURN, 13);
    });
    at(300, [&] {
        EXPECT_TRUE(Notices().empty()) << "no wrong password";
        if (!IsWindow(hMainWindow)) return;
        ADD_FAILURE() << "the saver is still up";
        for (HWND h : Dialogs()) EndDialog(h, -2);
        PostMessage(hMainWindow, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeysThatTypeNothingOnlyOpenThePrompt, PasswordStraightAway,
                         testing::Values(WakeKey{"TheFirstLetter", 0}, WakeKey{"Shift", VK_SHIFT},
                                         WakeKey{"Left", VK_LEFT}, WakeKey{"F1", VK_F1}),
                         [](const testing::TestParamInfo<WakeKey> &i) { return i.param.name; });

TEST_F(RunningSaver, AWrongFirstKeyStaysInTheField) {
    config.write(Protected("1", kStoredTestPassword));
    std::string first, shifted;
    at(100, [&] { screen().key('Q', 'q'); });
    at(200, [&] {
        ASSERT_NE(Prompt(), 0);
        first = Text(GetDlgItem(Prompt(), 107));
        screen().type("pw1");
        screen().key(VK_RETURN, 13);  // "qpw1": wrong
    });
    at(300, [&] {
        EXPECT_EQ(Notices().size(), 1u);
        screen().key(VK_RETURN, 13);
    });
    at(400, [&] { screen().key('X', 'X', false, true); });  // Shift+x types "X"
    at(500, [&] {
        ASSERT_NE(Prompt(), 0);
        shifted = Text(GetDlgItem(Prompt(), 107));
        screen().key(VK_ESCAPE, 27);
    });
    at(600, [&] {
        EXPECT_TRUE(Dialogs().empty()) << "Escape closes the prompt";
        screen().key(VK_RETURN, 13);  // types nothing into the field: OK with it empty
    });
    at(700, [&] {
        ASSERT_NE(Prompt(), 0);
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(Prompt(), 107)), 0) << "Return types nothing";
        EXPECT_TRUE(Notices().empty()) << "and the key that woke the saver presses no OK";
        screen().type("pw1");
        screen().key(VK_RETURN, 13);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(first, "q");
    EXPECT_EQ(shifted, "X");
    EXPECT_FALSE(IsWindow(hMainWindow)) << "the right password ends the saver";
}

// An attacker's keys as fast as the saver takes them, every 5 ms: a key opens the prompt, a
// wrong PIN and Enter go into it, Enter answers the notice. The schedule allows wrong passwords
// at about 0, 0, 0, 2, 6, 14 and 30 s, then one each 30 s: 7 in the first minute, 2 in the next.
TEST_F(RunningSaver, GuessingGetsSevenTriesInTheFirstMinuteAndTwoAMinuteAfter) {
    config.write(Protected("1", kStoredTestPassword));
    std::vector<int64_t> guesses;
    bool typed = false;
    std::function<void()> step = [&] {
        int64_t now = plat::now_ms();
        if (typed && !Notices().empty()) guesses.push_back(now);
        typed = false;
        if (now >= 119500 || guesses.size() > 200) {
            // Enough: the saver is closed from inside.
            for (HWND h : Dialogs()) EndDialog(h, 0);
            at(100, [] { PostMessage(hMainWindow, WM_CLOSE, 0, 0); });
            return;
        }
        if (!Notices().empty()) {
            screen().key(VK_RETURN, 13);
        } else if (Prompt()) {
            screen().type("0000");
            screen().key(VK_RETURN, 13);
            typed = true;
        } else {
            screen().key(VK_SHIFT);
        }
        at(5, step);
    };
    at_abs(100, step);
    EXPECT_EQ(run(), 0);
    int first = 0, second = 0;
    for (int64_t t : guesses) (t < 60100 ? first : second)++;
    EXPECT_EQ(first, 7) << "guesses in the first minute";
    EXPECT_EQ(second, 2) << "guesses in the second minute";
}

TEST_F(RunningSaver, F1InThePromptDoesNothing) {
    config.write(Protected("1", kStoredTestPassword));
    HWND prompt = 0;
    at(100, [&] { screen().key(VK_SHIFT); });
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
