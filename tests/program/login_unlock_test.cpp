// The unlock prompt with the login password in use: OK hands the entry to the holder's check
// (fake hooks here, answering on the virtual clock) and the prompt waits for the answer while
// the ticks go on; the stored form then opens nothing, and a check that fails never unlocks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/skeleton.h"
#include "password/password.h"
#include "platform/controls/controls.h"
#include "platform/dialog/dialog_internal.h"
#include "settings/settings.h"
#include "tests/support/gate_fixture.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_password.h"

using sweet_test::Dialogs;
using sweet_test::GateTest;
using sweet_test::ProgramTest;
using sweet_test::Prompt;

namespace {

using sweet_test::kStoredTestPassword;  // the saver's own password, "pw1"
// The login password: letter case counts, and it holds characters beyond code page 1252.
const std::string kLogin = "Hearts\xE2\x99\xA5";

std::string Ini(const char *login_flag) {
    std::string ini = "[ScreenSaver.Sweetsav]\nPWProtected=1\n";
    if (login_flag) ini += std::string("UseLoginPassword=") + login_flag + "\n";
    return ini + "[ScreenSaver]\nPassword=" + kStoredTestPassword + "\n";
}

// The holder's check as the prompt sees it: each entry is answered `delay_ms` after it was
// handed over, right when it is the login password, else wrong, unless `forced` says otherwise.
struct FakeHolder {
    std::vector<std::string> entries;
    std::map<DWORD, int16_t> answers;
    DWORD next_serial = 41;
    int64_t delay_ms = 300;
    int16_t forced = LOGIN_CHECK_PENDING;  // pending: answer by the password
} g_holder;

DWORD FakeStart(LPCSTR szEntry) {
    std::string entry = szEntry;
    g_holder.entries.push_back(entry);
    DWORD serial = g_holder.next_serial++;
    int16_t answer = g_holder.forced != LOGIN_CHECK_PENDING ? g_holder.forced
                     : entry == kLogin                      ? LOGIN_CHECK_RIGHT
                                                            : LOGIN_CHECK_WRONG;
    plat::headless::current()->call_at(plat::now_ms() + g_holder.delay_ms,
                                       [serial, answer] { g_holder.answers[serial] = answer; });
    return serial;
}

int16_t FakeResult(DWORD serial) {
    auto it = g_holder.answers.find(serial);
    return it == g_holder.answers.end() ? LOGIN_CHECK_PENDING : it->second;
}

// The text of the notice now up, or "" when there is none.
std::string NoticeText() {
    for (HWND h : Dialogs())
        if (!GetDlgItem(h, 107) && GetDlgItem(h, 108)) {
            char buf[256];
            GetWindowText(GetDlgItem(h, -1), buf, sizeof buf);
            return buf;
        }
    return "";
}

const char kWrongNotice[] =
    "Incorrect password;\n\nCheck your screen saver password and try again.";
const char kFailedNotice[] = "The login password could not be checked.";

// The gate called directly, with a plain owner whose timer stands for the saver's ticks.
class LoginGate : public GateTest {
  protected:
    void SetUp() override {
        GateTest::SetUp();
        g_holder = FakeHolder{};
        pfnLoginCheckStart = FakeStart;
        pfnLoginCheckResult = FakeResult;
    }
    void TearDown() override {
        pfnLoginCheckStart = nullptr;
        pfnLoginCheckResult = nullptr;
    }

    // Types a string of UTF-8 into the focused field as a keyboard would: code page 1252
    // characters as such, the others as keys that type a character beyond it.
    void type_utf8(const std::string &s) {
        for (std::size_t i = 0; i < s.size();) {
            auto b = static_cast<uint8_t>(s[i]);
            if (b < 0x80) {
                screen().type(s.substr(i, 1));
                ++i;
                continue;
            }
            std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            char32_t u = b & (0x7F >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) u = (u << 6) | (s[i + k] & 0x3F);
            i += n;
            if (u <= 0xFF && u >= 0xA0) {  // the same byte in code page 1252
                screen().type(std::string(1, static_cast<char>(u)));
                continue;
            }
            plat::Event e;
            e.kind = plat::EventKind::KeyDown;
            e.window = screen().focused();
            e.vk = 0xFF;
            e.outside_1252 = true;
            e.wide = u;
            screen().inject(e);
            screen().key_up(0xFF);
        }
    }
    void enter() { screen().key(VK_RETURN, 13); }
    // An entry typed and confirmed `ms` from now, and the notice it brings answered 1 s later.
    void attempt(int64_t ms, const std::string &typed, std::string *notice) {
        at(ms, [this, typed] {
            type_utf8(typed);
            enter();
        });
        at(ms + 1000, [this, notice] {
            *notice = NoticeText();
            if (!notice->empty()) enter();
        });
    }

};

TEST_F(LoginGate, TheSettingChoosesWhichPasswordOpens) {
    struct Case {
        const char *flag;  // UseLoginPassword, nullptr: absent
        std::string typed;
        int16_t result;
        const char *notice;
        bool checked;  // the entry went to the holder's check
    } cases[] = {
        {"1", kLogin, 1, "", true},
        {"1", "pw1", 0, kWrongNotice, true},                 // the stored password opens nothing
        {"1", "hearts\xE2\x99\xA5", 0, kWrongNotice, true},  // letter case counts
        {"0", "pw1", 1, "", false},
        {"0", kLogin, 0, kWrongNotice, false},
        {nullptr, "PW1", 1, "", false},
        {nullptr, kLogin, 0, kWrongNotice, false},
    };
    for (const Case &c : cases) {
        std::string label = std::string(c.flag ? c.flag : "absent") + ", typed " + c.typed;
        config.write(Ini(c.flag));
        g_holder.entries.clear();
        std::string notice;
        attempt(100, c.typed, &notice);
        EXPECT_EQ(ask(), c.result) << label;
        EXPECT_EQ(notice, c.notice) << label;
        if (c.checked) {
            // Handed over exactly as typed: not upper-cased, not scrambled, in UTF-8.
            EXPECT_EQ(g_holder.entries, std::vector<std::string>{c.typed}) << label;
        } else {
            EXPECT_TRUE(g_holder.entries.empty()) << label;
        }
        EXPECT_TRUE(Dialogs().empty()) << label;
    }
}

TEST_F(LoginGate, ThePromptWaitsForTheAnswerWhileTheTicksGoOn) {
    config.write(Ini("1"));
    g_holder.delay_ms = 3000;
    int ticks_at_ok = 0;
    bool up_while_pending = false;
    std::string notice_while_pending = "?";
    std::string notice;
    at(100, [&] {
        type_utf8("wrong");
        enter();
        ticks_at_ok = owner_ticks();
    });
    at(2900, [&] {
        up_while_pending = Prompt() != 0;
        notice_while_pending = NoticeText();
        EXPECT_GE(owner_ticks() - ticks_at_ok, 50) << "the ticks stopped while the check was pending";
    });
    at(3600, [&] {
        notice = NoticeText();
        enter();
    });
    EXPECT_EQ(ask(), 0);
    EXPECT_TRUE(up_while_pending);
    EXPECT_EQ(notice_while_pending, "") << "no notice before the answer";
    EXPECT_EQ(notice, kWrongNotice) << "the same notice as for the saver's own password";
}

TEST_F(LoginGate, ACheckThatCannotBeMadeNeverUnlocks) {
    struct Case {
        const char *name;
        bool hooks;
        int16_t forced;
        std::string typed;
    } cases[] = {
        {"the holder could not check the login password", true, LOGIN_CHECK_FAILED, kLogin},
        {"an answer that is no answer", true, 7, kLogin},
        {"no holder to check it", false, LOGIN_CHECK_PENDING, kLogin},
        {"no holder, and the stored password typed", false, LOGIN_CHECK_PENDING, "pw1"},
    };
    config.write(Ini("1"));
    for (const Case &c : cases) {
        g_holder.forced = c.forced;
        pfnLoginCheckStart = c.hooks ? FakeStart : nullptr;
        pfnLoginCheckResult = c.hooks ? FakeResult : nullptr;
        std::string notice;
        attempt(100, c.typed, &notice);
        EXPECT_EQ(ask(), 0) << c.name;
        EXPECT_EQ(notice, kFailedNotice) << c.name;
        EXPECT_TRUE(Dialogs().empty()) << c.name;
    }
    // A failure is no wrong guess: four of them in a row bring no wait with the next wrong one.
    pfnLoginCheckStart = FakeStart;
    pfnLoginCheckResult = FakeResult;
    g_holder.forced = LOGIN_CHECK_PENDING;
    std::string notice;
    attempt(100, "wrong", &notice);
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(notice, kWrongNotice);
}

TEST_F(LoginGate, WrongLoginPasswordsEarnTheGrowingWait) {
    config.write(Ini("1"));
    std::string notices[3];
    for (std::string &n : notices) {
        attempt(100, "wrong", &n);
        // A notice that waits drops the Enter that comes meanwhile; this one comes after.
        at(4000, [] {
            if (!NoticeText().empty()) plat::headless::current()->key(VK_RETURN, 13);
        });
        EXPECT_EQ(ask(), 0);
    }
    EXPECT_EQ(notices[0], kWrongNotice);
    EXPECT_EQ(notices[1], kWrongNotice);
    // The third waits 2 s from the answer; its notice was read 700 ms after it.
    EXPECT_EQ(notices[2], "Incorrect password;\n\nWait 2 seconds before you try again.");
}

TEST_F(LoginGate, TheFieldTakesAnyCharacterAndLongPasswords) {
    config.write(Ini("1"));
    // 'é' is in code page 1252, the heart and the Han character are not; 300 bytes in all.
    std::string typed = "\xC3\xA9\xE2\x99\xA5\xE6\x84\x9B";
    while (typed.size() < 300) typed += 'x';
    size_t stars = 0;
    at(100, [&] { type_utf8(typed); });
    at(200, [&] {
        stars = plat::controls::edit_display_text(GetDlgItem(Prompt(), 107)).size();
        enter();
    });
    at(1000, [&] { enter(); });  // the notice
    EXPECT_EQ(ask(), 0);
    ASSERT_EQ(g_holder.entries.size(), 1u);
    EXPECT_EQ(g_holder.entries[0], typed);
    EXPECT_EQ(stars, typed.size() - 5) << "one star a character: 300 bytes, 295 characters";

    // Without the setting the saver's own rules stay: 20 characters, code page 1252 only.
    config.write(Ini("0"));
    size_t kept = 0;
    at(100, [&] { type_utf8("\xE2\x99\xA5" + std::string(30, 'y')); });
    at(200, [&] {
        kept = GetWindowTextLength(GetDlgItem(Prompt(), 107));
        PostMessage(Prompt(), WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(kept, 20u);
}

TEST_F(LoginGate, AnAnswerForAPromptThatHasGoneOpensNothing) {
    config.write(Ini("1"));
    g_holder.delay_ms = 1000;
    at(100, [&] {
        type_utf8(kLogin);
        enter();
    });
    at(200, [&] { PostMessage(Prompt(), WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(ask(), 0) << "cancelled while the check was pending";
    // The next prompt, after the right answer to the old entry has come, is a prompt like any.
    bool asked_again = false;
    at(2000, [&] {
        asked_again = Prompt() != 0;
        PostMessage(Prompt(), WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(ask(), 0);
    EXPECT_TRUE(asked_again);
}

TEST_F(LoginGate, OneEntryAtATime) {
    config.write(Ini("1"));
    g_holder.delay_ms = 1000;
    int beeps = 0;
    at(100, [&] {
        type_utf8("wrong");
        enter();
    });
    at(200, [&] {
        beeps = screen().beeps();
        type_utf8(kLogin);
        enter();  // while the first is pending: dropped
    });
    at(2000, [&] {
        EXPECT_EQ(NoticeText(), kWrongNotice);
        enter();
    });
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(g_holder.entries, std::vector<std::string>{"wrong"});
    EXPECT_EQ(screen().beeps(), beeps + 1);
}

}  // namespace
