// The configuration dialog driven by keys and clicks: what it shows, what OK stores and in which
// order, what Cancel keeps, the password button and help, and failures that must stay quiet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/skeleton.h"
#include "password/password.h"
#include "platform/core/runtime.h"
#include "platform/profile/profile_testing.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"

using sweet_test::ProgramTest;

namespace {

// The password is not kept here: the tests read it from the section "ScreenSaver", through the
// two-argument form of stored().
const char kSection[] = "ScreenSaver.Sweetsav";

// Runs the real program against a script. WINMAIN does not return until the program ends, so a
// test queues its steps with then() first and calls run() afterwards; the idle callback hands the
// steps out one by one while the program waits for input. Keys and posted messages take effect
// after the step that sends them, so their result is checked in a further step, queued from inside
// the first.
class ConfigDialog : public ProgramTest {
  protected:
    // The idle callback keeps a pointer to this fixture and uses its queue, so the program must
    // run while the fixture is alive.
    ConfigDialog() {
        ResetConfigDialog();
        ResetPassword();
        screen().set_idle([this] { return next_step(); });
    }

    // Each step runs when the program waits for input with nothing pending, on the window that
    // is active then (the topmost dialog), and usually injects the keys or clicks of one action.
    using Step = std::function<void(HWND active)>;
    // Steps run in the order they were queued. A step has left the queue before it runs, so a
    // then() inside the last queued step makes its argument the next one to run.
    void then(Step s) { steps_.push_back(std::move(s)); }

    // Runs the program with the command line as the desktop starts it; returns the exit code.
    // Every step must have run by the time the dialog has closed.
    int16_t run(const char *cmdline = "/c") {
        // WINMAIN takes a writable char pointer, so the literal is copied into a string whose
        // buffer may be modified.
        std::string line = cmdline;
        int16_t code = WINMAIN(1, 0, line.data(), SW_SHOWNORMAL);
        // A dialog that closes too soon would skip the checks in the remaining steps without a
        // sound; a queue that is not empty turns that into a failure.
        EXPECT_TRUE(steps_.empty())
            << steps_.size() << " steps did not run: the dialog closed early";
        EXPECT_TRUE(plat::top_level_windows().empty()) << "a window outlived the program";
        return code;
    }

    // --- actions -----------------------------------------------------------------------------
    void click(HWND dlg, int id) {
        HWND ctl = GetDlgItem(dlg, (int16_t)id);
        // A failed ASSERT returns from click() alone, and the calling step carries on. next_step()
        // then sees the fatal failure and drops the rest of the script.
        ASSERT_NE(ctl, 0) << "no control " << id;
        RECT r;
        GetWindowRect(ctl, &r);
        // GetWindowRect gives screen coordinates, so the midpoint needs no conversion: a control
        // from 100 to 140 across is clicked at 120.
        screen().click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Puts the caret in a field and replaces its whole text with `text`, typed key by key.
    void retype(HWND dlg, int id, const std::string &text) {
        // The click gives the field the focus but may leave the caret in the middle of the text.
        // End moves it behind the last character, so that one Backspace per character empties the
        // field: for "50" that is End, two Backspaces, then the new text. An empty `text` just
        // clears the field.
        click(dlg, id);
        int16_t len = GetWindowTextLength(GetDlgItem(dlg, (int16_t)id));
        screen().key(VK_END);
        for (int i = 0; i < len; ++i) screen().key(VK_BACK, 8);
        screen().type(text);
    }
    void enter() { screen().key(VK_RETURN, 13); }
    void escape() { screen().key(VK_ESCAPE, 27); }

    // --- what the dialog and the file show ----------------------------------------------------
    static std::string text_of(HWND dlg, int id) {
        char buf[256];
        // Makes the result an empty string, not stray bytes, if GetWindowText writes nothing.
        buf[0] = 0;
        GetWindowText(GetDlgItem(dlg, (int16_t)id), buf, sizeof(buf));
        return buf;
    }
    // The value of a key in the file, or "<missing>".
    static std::string stored(const char *section, const char *key) {
        char buf[256];
        // The default text tells an absent key from a key with an empty value, which comes back as
        // "". Tests rely on that difference.
        GetPrivateProfileString(section, key, "<missing>", buf, sizeof(buf), "control.ini");
        return buf;
    }
    static std::string stored(const char *key) { return stored(kSection, key); }
    // The names of the keys of a section of the file, in file order.
    std::vector<std::string> keys_of(const std::string &section) {
        // Reads the raw file, because the profile call in stored() cannot show the order of keys.
        // A missing file counts as empty and gives no keys; a key that occurs twice is listed
        // twice.
        std::vector<std::string> keys;
        std::string file = config.read().value_or("");
        bool inside = false;
        size_t pos = 0;
        while (pos < file.size()) {
            size_t end = file.find('\n', pos);
            // The last line may lack a newline. It then ends at the end of the file, and pos moves
            // one past it, which stops the loop.
            if (end == std::string::npos) end = file.size();
            std::string line = file.substr(pos, end - pos);
            pos = end + 1;
            // Lines may end in CR LF or in LF alone. With the CR left on, "[Other]\r" would not
            // match the header compared below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') {
                // Each header line decides afresh, so the next section's header switches
                // collecting off again.
                inside = line == "[" + section + "]";
            } else if (inside && line.find('=') != std::string::npos) {
                keys.push_back(line.substr(0, line.find('=')));
            }
        }
        return keys;
    }

  private:
    // Returns true after scheduling a step or a cancel, and false when it has scheduled nothing.
    bool next_step() {
        // A fatal failure leaves only the step it happened in. Later steps build on what that step
        // should have reached, so they are dropped, and the code below closes what is still open.
        if (HasFatalFailure()) steps_.clear();
        // A step runs as input would arrive, so that what it posts is seen before the next one.
        if (!steps_.empty()) {
            // The step is taken off the queue before it runs, since it may itself add to the
            // queue.
            Step s = std::move(steps_.front());
            steps_.pop_front();
            // The closure owns a copy of the step, and the active window is looked up when the
            // step runs, not when it is scheduled, so a dialog opened or closed in between is
            // taken into account.
            screen().call_at(plat::now_ms(), [s] { s(GetActiveWindow()); });
            return true;
        }
        // The script is over but a dialog still waits: cancel it, so that the test ends.
        HWND active = GetActiveWindow();
        // One cancel closes one window, so a dialog over another needs two rounds. After ten
        // rounds it gives up, so that a window that ignores the cancel cannot keep the test
        // running for ever. The count is not reset between several run() calls of one test.
        if (!active || ++rescues_ > 10) return false;
        // Reported once per test, and not after a fatal failure, which already explains why the
        // dialog was left open.
        if (rescues_ == 1 && !HasFatalFailure())
            ADD_FAILURE() << "a dialog was still open after the last step";
        screen().call_at(plat::now_ms(),
                         [active] { PostMessage(active, WM_COMMAND, IDCANCEL, 0); });
        return true;
    }
    std::deque<Step> steps_;
    int rescues_ = 0;
};

// Six characters longer than the 29 that are stored of a line. No character repeats, so a cut at
// the wrong place or a shifted text shows up in the comparison.
const std::string k35 = "abcdefghijklmnopqrstuvwxyz123456789";  // 35 characters

TEST_F(ConfigDialog, WithoutAFileItShowsTheDefaultsAndCancelStoresNothing) {
    // The checks come before any key is sent, so they see the dialog just as it opened.
    then([&](HWND dlg) {
        char caption[64];
        GetWindowText(dlg, caption, sizeof(caption));
        EXPECT_STREQ(caption, "Sweetfall Saver (version 2.2)");
        EXPECT_EQ(text_of(dlg, 101), "50");
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), 0u) << "personalised hearts";
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1007), 0u) << "black-heart wipe";
        for (int id : {1004, 1005, 1006}) EXPECT_EQ(text_of(dlg, id), "") << "line " << id;
        EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 0u) << "protection";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 109))) << "Set Password... without protection";
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 101)) << "the focus starts on the interval";
        escape();
    });
    EXPECT_EQ(run(), 1) << "the dialog ran";
    // An empty optional means that there is no file, which is stricter than an empty file.
    EXPECT_FALSE(config.read().has_value()) << "Cancel made a file";
}

TEST_F(ConfigDialog, TheFileIsShownAsItStands) {
    // Speed=65535 would show as "-1" if it were taken as signed 16-bit. PersText2 has 40 digits,
    // of which 29 remain: the ten digits twice, then 012345678. The boxes get both 1 and 0, so a
    // mixed-up control id is noticed.
    config.write(
        "[ScreenSaver.Sweetsav]\r\n"
        "Speed=65535\r\nShowPersonalized=1\r\nDoBlackHeart=0\r\n"
        "PersText1=Roses are red\r\nPersText2=0123456789012345678901234567890123456789\r\n"
        "PersText3=x\r\nPWProtected=1\r\n");
    then([&](HWND dlg) {
        EXPECT_EQ(text_of(dlg, 101), "65535") << "shown unsigned";
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), 1u);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1007), 0u);
        EXPECT_EQ(text_of(dlg, 1004), "Roses are red");
        EXPECT_EQ(text_of(dlg, 1005), "01234567890123456789012345678") << "29 characters of 40";
        EXPECT_EQ(text_of(dlg, 1006), "x");
        EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 1u);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 109)));
        escape();
    });
    run();
}

TEST_F(ConfigDialog, OkStoresTheIntervalAsASigned16BitNumberReadWithoutAsking) {
    struct Case {
        const char *typed;
        const char *stored;
    } cases[] = {
        {"abc", "0"},                            // not a number
        {"-1", "65535"},                         // a negative number keeps its 16-bit pattern
        {"120", "120"},  {"0", "0"}, {"", "0"},  // no digits at all
        {"12x", "0"},                            // junk after the digits
    };
    // Each case is a whole run of the program with its own script, so the program's state is reset
    // first. The field may open with the value stored by the case before; retype() erases it
    // whatever its length.
    for (const Case &c : cases) {
        plat::reset_core();
        ResetHost();
        ResetSettings();
        ResetConfigDialog();
        then([&](HWND dlg) {
            retype(dlg, 101, c.typed);
            // The keys are still waiting when the outer step returns, so the field is read in a
            // second step, before Enter closes the dialog.
            then([&](HWND dlg) {
                EXPECT_EQ(text_of(dlg, 101), c.typed) << "the field took what was typed";
                enter();
            });
        });
        run();
        EXPECT_EQ(stored("Speed"), c.stored) << "typed \"" << c.typed << "\"";
    }
}

// The limit applies to typing. A longer number set by the program, such as 65535 from the file, is
// shown in full.
TEST_F(ConfigDialog, TheIntervalFieldTakesThreeDigitsAsItsTemplateMakesIt) {
    // 17 dialog units wide and no automatic scrolling: "1234" does not fit, so 999 is the
    // longest interval the dialog can set (the README says so; control.ini holds up to 65535).
    then([&](HWND dlg) {
        // The fourth and fifth digits are refused as they are typed, which leaves the first three,
        // "123".
        retype(dlg, 101, "12345");
        then([&](HWND dlg) {
            EXPECT_EQ(text_of(dlg, 101), "123");
            enter();
        });
    });
    run();
    EXPECT_EQ(stored("Speed"), "123");
}

// The cases sit on both sides of each limit. 32767 is kept and 32768 becomes 0; -32768 is kept as
// its 16-bit pattern, 65536 - 32768 = 32768, and -32769 becomes 0.
TEST_F(ConfigDialog, IntervalsBeyondTheSignedRangeBecomeZero) {
    // Too long to type into the narrow field, so set as a program would.
    struct Case {
        const char *text;
        const char *stored;
    } cases[] = {
        {"32767", "32767"}, {"32768", "0"}, {"-32768", "32768"}, {"-32769", "0"}, {"99999", "0"}};
    for (const Case &c : cases) {
        plat::reset_core();
        ResetHost();
        then([&](HWND dlg) {
            // Sets the text directly and so passes by the three-character limit that typing meets.
            SetDlgItemText(dlg, 101, c.text);
            enter();
        });
        run();
        EXPECT_EQ(stored("Speed"), c.stored) << "field \"" << c.text << "\"";
    }
}

// Loading and storing treat the number differently: it is shown unsigned but read back as signed.
// So "-1" is stored as 65535, shown as "65535", and that text is out of range when OK reads it,
// which gives 0.
TEST_F(ConfigDialog, AnIntervalOf65535ShownAgainIsStoredAsZeroByAnUnchangedOk) {
    then([&](HWND dlg) {
        retype(dlg, 101, "-1");
        enter();
    });
    run();
    // An ASSERT, because the second run means nothing unless the file holds 65535.
    ASSERT_EQ(stored("Speed"), "65535");

    // Puts the program back to its starting state but leaves control.ini alone, so the second run
    // shows what the first one stored.
    plat::reset_core();
    ResetHost();
    ResetSettings();
    then([&](HWND dlg) {
        EXPECT_EQ(text_of(dlg, 101), "65535");
        enter();
    });
    run();
    EXPECT_EQ(stored("Speed"), "0") << "65535 lies outside the signed range";
}

TEST_F(ConfigDialog, LinesAreStoredCutTo29CharactersAndAnEmptyLineKeepsItsKey) {
    // PersText3 starts with a text, so that clearing it differs from leaving it alone ("old text")
    // and from removing the key ("<missing>").
    config.write("[ScreenSaver.Sweetsav]\r\nPersText3=old text\r\n");
    then([&](HWND dlg) {
        retype(dlg, 1004, k35);
        retype(dlg, 1005, "Roses are red");
        retype(dlg, 1006, "");
        then([&](HWND dlg) {
            EXPECT_EQ(text_of(dlg, 1004), k35) << "a line field scrolls, so all 35 were typed";
            EXPECT_EQ(text_of(dlg, 1006), "");
            enter();
        });
    });
    run();
    // The 29 characters kept are the 26 letters and then 123.
    EXPECT_EQ(stored("PersText1"), k35.substr(0, 29));
    EXPECT_EQ(stored("PersText2"), "Roses are red");
    EXPECT_EQ(stored("PersText3"), "") << "an empty line is an empty value, not a missing key";
    // The variable in memory must be cut as well, or the running program would hold a longer line
    // than the next start loads.
    EXPECT_STREQ(szPersText1, k35.substr(0, 29).c_str()) << "memory holds what was stored";
}

TEST_F(ConfigDialog, OkStoresEveryBoxAsZeroOrOne) {
    // Each box starts opposite to what the test expects in the end, so a box that is not stored,
    // or is stored under another's key, fails.
    config.write(
        "[ScreenSaver.Sweetsav]\r\nShowPersonalized=0\r\nDoBlackHeart=1\r\nPWProtected=0\r\n");
    then([&](HWND dlg) {
        click(dlg, 1003);  // on
        click(dlg, 1007);  // off
        click(dlg, 108);   // on
        then([&](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), 1u);
            EXPECT_EQ(IsDlgButtonChecked(dlg, 1007), 0u);
            EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 1u);
            enter();
        });
    });
    run();
    // The file had no Speed key: the default 50 was shown, and OK writes it although nobody
    // touched the field.
    EXPECT_EQ(stored("Speed"), "50");
    EXPECT_EQ(stored("ShowPersonalized"), "1");
    EXPECT_EQ(stored("DoBlackHeart"), "0");
    EXPECT_EQ(stored("PWProtected"), "1");
}

TEST_F(ConfigDialog, ANewSectionListsTheSevenKeysInTheirFixedOrder) {
    // The file has no section for the saver yet, so OK has to create it next to foreign content
    // that must survive.
    config.write("; kept\r\n[Other]\r\nA=1\r\n");
    then([&](HWND) { enter(); });
    run();
    std::vector<std::string> expected = {"Speed",      "ShowPersonalized", "DoBlackHeart",
                                         "PersText1",  "PersText2",        "PersText3",
                                         "PWProtected"};
    // Comparing whole vectors checks the order and also that no key is missing, extra or doubled.
    EXPECT_EQ(keys_of(kSection), expected);
    EXPECT_EQ(keys_of("Other"), std::vector<std::string>{"A"});
    // rfind with position 0 can match only at the start of the text, so this checks that the file
    // still begins with the old content, byte for byte.
    EXPECT_EQ(config.read().value_or("").rfind("; kept\r\n[Other]\r\nA=1\r\n", 0), 0u)
        << "the rest stays";
    EXPECT_EQ(stored("ScreenSaver", "Password"), "<missing>") << "OK writes no password";
}

TEST_F(ConfigDialog, ProtectionFollowsItsBoxAndSetPasswordFollowsProtection) {
    then([&](HWND dlg) {
        click(dlg, 108);
        then([&](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 1u);
            // The flag in memory follows the click at once, without waiting for OK.
            EXPECT_EQ(bPassword, 1);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 109)));
            screen().key('P', 'p', /*alt=*/true);  // "&Password Protected" by its mnemonic
            then([&](HWND dlg) {
                EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 0u);
                EXPECT_EQ(bPassword, 0);
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 109)));
                escape();
            });
        });
    });
    run();
}

TEST_F(ConfigDialog, AProtectionFlagOtherThanOneIsOnAndOneClickTurnsItOff) {
    config.write("[ScreenSaver.Sweetsav]\r\nPWProtected=2\r\n");
    then([&](HWND dlg) {
        // The file holds 2, so any non-zero state counts as checked here. After one click, the box
        // and the flag must both be exactly 0.
        EXPECT_NE(IsDlgButtonChecked(dlg, 108), 0u);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 109)));
        click(dlg, 108);
        then([&](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 0u) << "the box and the flag agree";
            EXPECT_EQ(bPassword, 0);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 109)));
            enter();
        });
    });
    run();
    EXPECT_EQ(stored("PWProtected"), "0");
}

// A click changes the flag in memory straight away, as the tests above show; this one makes sure
// that Cancel lets none of it reach the file.
TEST_F(ConfigDialog, CheckingProtectionThenCancelLeavesTheFlagAsItWas) {
    for (const char *before : {"", "[ScreenSaver.Sweetsav]\r\nPWProtected=0\r\n"}) {
        plat::reset_core();
        ResetHost();
        // The first round writes an empty file, which must still exist and be empty afterwards;
        // "<gone>" would reveal that it was deleted.
        config.write(before);
        then([&](HWND dlg) {
            click(dlg, 108);
            then([&](HWND dlg) {
                EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 1u);
                escape();
            });
        });
        run();
        EXPECT_EQ(config.read().value_or("<gone>"), before)
            << "the file is byte for byte as it was";
    }
}

TEST_F(ConfigDialog, APasswordSetThenCancelledKeepsThePasswordButNotTheFlag) {
    config.write("[ScreenSaver.Sweetsav]\r\nPWProtected=0\r\n");
    // Lives in the test body, not in a step, because later steps compare their active window with
    // it after the first step has returned.
    HWND config_dialog = 0;
    then([&](HWND dlg) {
        config_dialog = dlg;
        click(dlg, 108);
        then([&](HWND dlg) {
            click(dlg, 109);  // "&Set Password..."
            then([&](HWND pw) {
                char caption[64];
                GetWindowText(pw, caption, sizeof(caption));
                ASSERT_STREQ(caption, "Change Password");
                // For a top-level window this word holds the owner, which ties the password dialog
                // to the configuration dialog.
                EXPECT_EQ(GetWindowWord(pw, GWW_HWNDPARENT), config_dialog)
                    << "owned by this dialog";
                EXPECT_FALSE(IsWindowEnabled(config_dialog)) << "modal over it";
                screen().type("secret");  // New has the focus when no password is stored
                screen().key(VK_TAB, 9);
                screen().type("secret");
                enter();
                then([&](HWND dlg) {
                    ASSERT_EQ(dlg, config_dialog) << "back in the configuration dialog";
                    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK)) << "the focus is back on OK";
                    char expected[32] = "secret";
                    // ConvertString works in place, so the expected value starts as plain text in
                    // a writable array and is compared in its converted form.
                    ConvertString(expected);
                    EXPECT_EQ(stored("ScreenSaver", "Password"), expected) << "stored at once";
                    escape();
                });
            });
        });
    });
    run();
    char expected[32] = "secret";
    ConvertString(expected);
    // Checked again after the program has ended: the password was written when its own dialog
    // closed, while the protection flag waits for OK.
    EXPECT_EQ(stored("ScreenSaver", "Password"), expected) << "Cancel does not undo the password";
    EXPECT_EQ(stored("PWProtected"), "0") << "Cancel stores no flag";
}

TEST_F(ConfigDialog, TheChangePasswordDialogCancelledAlsoGivesTheFocusToOk) {
    config.write("[ScreenSaver.Sweetsav]\r\nPWProtected=1\r\n");
    then([&](HWND dlg) {
        // The mnemonic works here because PWProtected=1 has the button enabled from the start.
        screen().key('S', 's', /*alt=*/true);  // "&Set Password..."
        // dlg is copied because it is a parameter of the outer step, which has returned by the
        // time this one runs; a reference to it would dangle.
        then([&, dlg](HWND pw) {
            ASSERT_NE(pw, dlg);
            escape();
            then([&, dlg](HWND dlg2) {
                ASSERT_EQ(dlg2, dlg);
                EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
                enter();  // so Enter presses OK
            });
        });
    });
    run();
    EXPECT_EQ(stored("PWProtected"), "1");
    EXPECT_EQ(stored("ScreenSaver", "Password"), "<missing>");
}

TEST_F(ConfigDialog, SetPasswordDoesNothingWhenItsProcedureCannotBeMade) {
    config.write("[ScreenSaver.Sweetsav]\r\nPWProtected=1\r\n");
    then([&](HWND dlg) {
        // The fault is set inside the step, once the dialog is up. Set before run(), it would keep
        // the configuration dialog itself from opening, as the next test shows.
        plat::inject_fault(plat::Fault::MakeProcInstance);
        click(dlg, 109);
        then([&, dlg](HWND active) {
            EXPECT_EQ(active, dlg) << "no change-password dialog";
            // One window is left, the configuration dialog: no notice and no half-made password
            // dialog.
            EXPECT_EQ(plat::top_level_windows().size(), 1u);
            escape();
        });
    });
    EXPECT_EQ(run(), 1);
}

TEST_F(ConfigDialog, WithoutItsProcedureNoDialogIsShownAndTheResultIsZero) {
    // WINMAIN is bypassed in this test, so the instance handle is set by hand before
    // DoConfigureDialog is called directly.
    hMainInstance = 1;
    plat::inject_fault(plat::Fault::MakeProcInstance);
    EXPECT_EQ(DoConfigureDialog(1, 0), 0);
    EXPECT_TRUE(plat::top_level_windows().empty());
}

// OK is tried with "/c" and Cancel with an empty command line, so this also shows that both
// command lines open the dialog. The exit code is 1 either way and does not tell OK from Cancel.
TEST_F(ConfigDialog, EndingWithOkOrCancelEndsTheProgramWithExitCodeOne) {
    for (bool ok : {true, false}) {
        plat::reset_core();
        ResetHost();
        then([&](HWND) { ok ? enter() : escape(); });
        EXPECT_EQ(run(ok ? "/c" : ""), 1);
        EXPECT_EQ(hMainWindow, 0);
    }
}

TEST_F(ConfigDialog, CloseOnTheSystemMenuIsCancel) {
    then([&](HWND dlg) {
        // A changed field makes the test meaningful: if closing acted as OK, the 7 would be stored
        // and a file would appear.
        retype(dlg, 101, "7");
        then([&](HWND dlg) { PostMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
    });
    run();
    EXPECT_FALSE(config.read().has_value());
}

// Help keeps the dialog open and stores nothing; when the help engine cannot start, the notice
// captioned with the saver's name says so.
TEST_F(ConfigDialog, HelpThatCannotStartShowsTheNoticeAndKeepsTheDialogOpen) {
    // The two ways to ask for help, the F1 key and the command 110 sent to the dialog. Both must
    // end in the same notice.
    enum class How { F1, Command110 };
    for (How how : {How::F1, How::Command110}) {
        plat::reset_core();
        ResetHost();
        ResetConfigDialog();
        HWND config_dialog = 0;
        then([&](HWND dlg) {
            config_dialog = dlg;
            // Set before help is requested and in every round, since the resets at the top of the
            // loop start the program afresh.
            plat::inject_fault(plat::Fault::WinHelp);
            if (how == How::F1)
                screen().key(VK_F1);
            else
                PostMessage(dlg, WM_COMMAND, 110, 0);
            then([&](HWND box) {
                ASSERT_NE(box, config_dialog) << "a notice is open";
                char caption[64];
                GetWindowText(box, caption, sizeof(caption));
                EXPECT_STREQ(caption, "Sweetfall Hearts");
                enter();
                then([&](HWND dlg) {
                    EXPECT_EQ(dlg, config_dialog) << "the dialog is still open";
                    EXPECT_TRUE(IsWindow(config_dialog));
                    escape();
                });
            });
        });
        EXPECT_EQ(run(), 1);
        EXPECT_FALSE(config.read().has_value()) << "help stored something";
    }
}

TEST_F(ConfigDialog, HelpOpensTheHelpWindowWhichClosesWithTheDialog) {
    size_t before = 0;
    then([&](HWND dlg) {
        // Counted while the dialog is open, so the dialog is part of the baseline and only a
        // further window makes the count grow.
        before = plat::top_level_windows().size();
        screen().key(VK_F1);
        then([&, dlg](HWND) {
            EXPECT_GT(plat::top_level_windows().size(), before) << "a help window opened";
            // A failure notice would raise the count too, so a greater number alone does not prove
            // that help opened; no window may carry the caption of the notice.
            for (HWND w : plat::top_level_windows()) {
                char caption[64];
                GetWindowText(w, caption, sizeof(caption));
                EXPECT_STRNE(caption, "Sweetfall Hearts") << "the help engine did not start";
            }
            EXPECT_TRUE(IsWindow(dlg)) << "the dialog is still open";
            // The help window may have become the active one, and Escape goes to the active
            // window, so the dialog is activated first.
            SetActiveWindow(dlg);
            escape();
        });
    });
    run();  // checks that no window, the help window included, outlives the dialog
}

// A control.ini kept in UTF-8 (a dotfile in git, say), with a byte order mark, lines of code
// page characters and one of a character the code page lacks, and a stored password whose bytes
// happen to be valid UTF-8. The dialog shows the lines as their characters; an OK that changes
// nothing leaves every byte of the file as it was.
TEST_F(ConfigDialog, AUtf8FileShowsItsCharactersAndAnUnchangedOkKeepsItByteForByte) {
    const std::string file =
        "\xEF\xBB\xBF[ScreenSaver.Sweetsav]\n"
        "Speed=50\n"
        "ShowPersonalized=1\n"
        "DoBlackHeart=0\n"
        "PersText1=Gr\xC3\xBC\xC3\x9F" "e\n"   // Grüße
        "PersText2=\xE2\x82\xAC" "5\n"          // €5
        "PersText3=I \xE2\x99\xA5 U\n"          // I ♥ U: no heart in the code page
        "PWProtected=0\n"
        "[ScreenSaver]\n"
        "Password=\xC3\xA9\xA3\n";
    config.write(file);
    then([&](HWND dlg) {
        EXPECT_EQ(text_of(dlg, 1004), "Gr\xFC\xDF" "e");
        EXPECT_EQ(text_of(dlg, 1005), "\x80" "5");
        EXPECT_EQ(text_of(dlg, 1006), "I ? U");
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), 1u) << "the section after the mark was read";
        enter();
    });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(config.read().value_or("<no file>"), file);
}

// What is typed into a line reads back exactly as typed. Each line with a character beyond
// ASCII is stored as UTF-8; the code page bytes of "\xC3\xA9" (A tilde, copyright sign) would
// read back as one e acute if stored as they stand, since they are valid UTF-8 themselves.
TEST_F(ConfigDialog, LinesAreStoredAsUtf8AndReadBackAsTyped) {
    struct Line {
        int id;
        const char *key, *typed, *stored;  // stored: the bytes worked out by hand
    } lines[] = {
        {1004, "PersText1", "Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},  // U+00FC, U+00DF
        {1005, "PersText2", "\xC3\xA9", "\xC3\x83\xC2\xA9"},               // U+00C3, U+00A9
        {1006, "PersText3", "\x80 & \x9C", "\xE2\x82\xAC & \xC5\x93"},      // U+20AC, U+0153
    };
    then([&](HWND dlg) {
        for (const Line &l : lines) retype(dlg, l.id, l.typed);
        enter();
    });
    EXPECT_EQ(run(), 1);
    for (const Line &l : lines) EXPECT_EQ(stored(l.key), l.stored) << l.key;
    // Read back as the saver reads its settings, and as the dialog shows them when it opens.
    GetIniEntries();
    GetIniSettings();
    EXPECT_EQ(std::string(szPersText1), lines[0].typed);
    EXPECT_EQ(std::string(szPersText2), lines[1].typed);
    EXPECT_EQ(std::string(szPersText3), lines[2].typed);
    then([&](HWND dlg) {
        for (const Line &l : lines) EXPECT_EQ(text_of(dlg, l.id), l.typed) << l.key;
        escape();
    });
    run();
}

// An older file in code page 1252 (its bytes are no UTF-8) reads as it did, and an OK that
// leaves a line alone keeps its bytes; a line that is changed is stored as UTF-8 from then on,
// and a line of ASCII stays ASCII.
TEST_F(ConfigDialog, AnOlderCodePageFileReadsAsBeforeAndOnlyAChangedLineBecomesUtf8) {
    config.write(
        "[ScreenSaver.Sweetsav]\n"
        "PersText1=Gr\xFC\xDF" "e\n"
        "PersText2=Caf\xE9\n"
        "PersText3=plain\n");
    then([&](HWND dlg) {
        EXPECT_EQ(text_of(dlg, 1004), "Gr\xFC\xDF" "e");
        EXPECT_EQ(text_of(dlg, 1005), "Caf\xE9");
        retype(dlg, 1005, "Th\xE9");
        enter();
    });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(stored("PersText1"), "Gr\xFC\xDF" "e") << "left alone: its bytes kept";
    EXPECT_EQ(stored("PersText2"), "Th\xC3\xA9") << "changed: UTF-8";
    EXPECT_EQ(stored("PersText3"), "plain");
}

// The stored password is no text: the change-password dialog writes its bytes as they stand,
// even where they would read as UTF-8. "\xE9" (e acute) is stored as "\xA3" (worked out in
// password_scrambler_test.cpp); as UTF-8 that would be C2 A3.
TEST_F(ConfigDialog, TheStoredPasswordIsWrittenAsItsOwnBytes) {
    then([&](HWND dlg) { click(dlg, 108); });
    then([&](HWND dlg) { click(dlg, 109); });
    then([&](HWND) {
        screen().type("\xE9");  // New has the focus when no password is stored
        screen().key(VK_TAB, 9);
        screen().type("\xE9");
        enter();
    });
    then([&](HWND) { enter(); });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(stored("ScreenSaver", "Password"), "\xA3");
    EXPECT_EQ(stored("PWProtected"), "1");
}

// The box that a failed write shows: its caption and text, or empty strings when the active
// window is the dialog itself.
struct Shown {
    std::string caption, text;
};
Shown shown_box(HWND active, HWND dialog) {
    Shown b;
    // Without a box there is nothing to read. The empty caption then fails the caller's
    // comparison, so a missing box is not mistaken for the dialog's own text.
    if (!active || active == dialog) return b;
    char buf[1024];
    GetWindowText(active, buf, sizeof buf);
    b.caption = buf;
    // The message text of the box sits in the child control with id -1.
    GetWindowText(GetDlgItem(active, -1), buf, sizeof buf);
    b.text = buf;
    return b;
}

// A write that fails says so, with the file and the reason, and the dialog stays open: OK can be
// pressed again once the fault is gone, or Cancel.
TEST_F(ConfigDialog, AFailedWriteSaysWhyAndLeavesTheDialogOpen) {
    using plat::profile::testing::WriteFailure;
    const std::string before = "[ScreenSaver.Sweetsav]\nSpeed=80\nPWProtected=0\n";
    struct Case {
        // The point at which the write is made to fail, paired with the errno whose strerror text
        // the box has to contain.
        WriteFailure step;
        int reason;
    } cases[] = {
        {WriteFailure::during_write, ENOSPC},
        {WriteFailure::before_flush, EIO},
        {WriteFailure::before_rename, EIO},
    };
    for (const Case &c : cases) {
        plat::reset_core();
        ResetHost();
        ResetConfigDialog();
        config.write(before);
        HWND config_dialog = 0;
        then([&](HWND dlg) {
            config_dialog = dlg;
            retype(dlg, 101, "7");
            // Switched on after config.write() has prepared the file, and just before Enter, so
            // the fault hits the write that OK makes.
            plat::profile::testing::fail_writes_at(c.step);
            enter();
            then([&](HWND box) {
                Shown b = shown_box(box, config_dialog);
                EXPECT_EQ(b.caption, "Sweetfall Hearts");
                EXPECT_NE(b.text.find("The settings could not be saved"), std::string::npos)
                    << b.text;
                EXPECT_NE(b.text.find(config.path()), std::string::npos) << b.text;
                EXPECT_NE(b.text.find(std::strerror(c.reason)), std::string::npos) << b.text;
                // Read while the box is still open: a write that fails at any of these points must
                // leave the old content whole, not cut short or half replaced.
                EXPECT_EQ(config.read().value_or("<gone>"), before) << "the file changed";
                enter();
                then([&](HWND dlg) {
                    EXPECT_EQ(dlg, config_dialog) << "the dialog closed after a failed write";
                    EXPECT_EQ(text_of(dlg, 101), "7") << "what was typed is kept";
                    // Takes the fault away before the second OK, which then stores the 7 still in
                    // the field.
                    plat::profile::testing::reset();
                    enter();
                });
            });
        });
        EXPECT_EQ(run(), 1);
        // Needed even though the last step resets too: if the script is cut short, the fault would
        // otherwise carry over into the next case.
        plat::profile::testing::reset();
        EXPECT_EQ(stored("Speed"), "7") << "OK again, without the fault, stores";
    }
}

// A read-only file or folder, for a user who may not write it: the box says so and names the
// file; the dialog stays open, and Cancel then leaves the file as it was.
TEST_F(ConfigDialog, AReadOnlyFileOrFolderIsReportedAndLeftAsItWas) {
    const std::string before = "[ScreenSaver.Sweetsav]\r\nSpeed=80\r\nPWProtected=0\r\n";
    // The first round protects the file, the second its folder. The modes are put back at the end
    // of each round, so that the next one can write its starting file.
    for (bool folder : {false, true}) {
        plat::reset_core();
        ResetHost();
        config.write(before);
        ::chmod(folder ? config.folder().c_str() : config.path().c_str(), folder ? 0500 : 0400);
        const std::string path = config.path();
        // Root is not held back by permission bits, so the program runs here as a user who is.
        // Findings come back as bits in the returned number instead of EXPECT failures.
        int result = sweet_test::run_unprivileged(config, [&] {
            // Starts at 96. A round that goes well clears both bits and returns 0; 64 alone means
            // that the box was seen but no step ran after it, and 3 means a wrong caption and a
            // missing path.
            int problems = 32 | 64;  // cleared as the box, then the dialog again, are seen
            HWND config_dialog = 0;
            then([&](HWND dlg) {
                config_dialog = dlg;
                retype(dlg, 101, "7");
                click(dlg, 108);
                enter();
                then([&](HWND box) {
                    problems &= ~32;
                    Shown b = shown_box(box, config_dialog);
                    if (b.caption != "Sweetfall Hearts") problems |= 1;
                    if (b.text.find(path) == std::string::npos) problems |= 2;
                    if (b.text.find(std::strerror(EACCES)) == std::string::npos) problems |= 4;
                    enter();
                    then([&](HWND dlg) {
                        problems &= ~64;
                        if (dlg != config_dialog) problems |= 8;
                        escape();
                    });
                });
            });
            std::string line = "/c";
            // Calls WINMAIN directly because run() reports through EXPECT; its checks on the exit
            // code and on leftover windows become bit 16.
            int16_t code = WINMAIN(1, 0, line.data(), SW_SHOWNORMAL);
            if (code != 1 || !plat::top_level_windows().empty()) problems |= 16;
            return problems;
        });
        EXPECT_EQ(result, 0)
            << (folder ? "read-only folder" : "read-only file")
            << ": 1 caption, 2 path, 4 reason, 8 dialog closed, 16 exit, 32 and 64 steps not run";
        ::chmod(config.folder().c_str(), 0700);
        ::chmod(config.path().c_str(), 0600);
        EXPECT_EQ(config.read().value_or("<gone>"), before)
            << (folder ? "read-only folder" : "read-only file");
    }
}

// "Use &Login Password" (111): shown from the file, enabled exactly while protection is on.
TEST_F(ConfigDialog, TheLoginPasswordBoxShowsTheFileAndFollowsProtection) {
    struct Case {
        const char *file;  // nullptr: none
        UINT checked;
        bool enabled;
    } cases[] = {
        {nullptr, 0, false},
        {"[ScreenSaver.Sweetsav]\r\nPWProtected=1\r\n", 0, true},
        {"[ScreenSaver.Sweetsav]\r\nPWProtected=1\r\nUseLoginPassword=1\r\n", 1, true},
        {"[ScreenSaver.Sweetsav]\r\nPWProtected=0\r\nUseLoginPassword=1\r\n", 1, false},
        {"[ScreenSaver.Sweetsav]\r\nPWProtected=1\r\nUseLoginPassword=7\r\n", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        if (c.file) config.write(c.file);
        ResetConfigDialog();
        bool toggled_enabled = !c.enabled;
        then([&](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, 111), c.checked);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, 111)) != 0, c.enabled);
            click(dlg, 108);
            then([&](HWND dlg) {
                toggled_enabled = IsWindowEnabled(GetDlgItem(dlg, 111)) != 0;
                escape();
            });
        });
        run();
        EXPECT_EQ(toggled_enabled, !c.enabled) << "it follows \"&Password Protected\"";
    }
}

TEST_F(ConfigDialog, OkStoresTheLoginPasswordAfterTheSevenKeys) {
    config.write("[ScreenSaver.Sweetsav]\r\nPWProtected=1\r\n");
    then([&](HWND dlg) {
        click(dlg, 111);
        then([&](HWND) { enter(); });
    });
    run();
    EXPECT_EQ(stored("UseLoginPassword"), "1");
    std::vector<std::string> expected = {"PWProtected",  "Speed",           "ShowPersonalized",
                                         "DoBlackHeart", "PersText1",       "PersText2",
                                         "PersText3",    "UseLoginPassword"};
    EXPECT_EQ(keys_of(kSection), expected);

    // Cleared again, it is stored as 0, since the file has it now.
    ResetConfigDialog();
    then([&](HWND dlg) {
        click(dlg, 111);
        then([&](HWND) { enter(); });
    });
    run();
    EXPECT_EQ(stored("UseLoginPassword"), "0");
}

TEST_F(ConfigDialog, AFileThatNeverHadTheLoginPasswordKeepsWithoutIt) {
    // Every key as OK writes it: one OK that changes nothing leaves the file byte for byte.
    const std::string before =
        "[ScreenSaver.Sweetsav]\r\nSpeed=50\r\nShowPersonalized=0\r\nDoBlackHeart=0\r\n"
        "PersText1=\r\nPersText2=\r\nPersText3=\r\nPWProtected=1\r\n";
    for (bool touched : {false, true}) {
        SCOPED_TRACE(touched ? "checked and cleared again" : "left alone");
        config.write(before);
        ResetConfigDialog();
        then([&](HWND dlg) {
            if (touched) click(dlg, 111);
            then([&](HWND dlg) {
                if (touched) click(dlg, 111);
                then([&](HWND) { enter(); });
            });
        });
        run();
        EXPECT_EQ(config.read().value_or(""), before);
    }
    // Cancel stores nothing, the box checked or not.
    then([&](HWND dlg) {
        click(dlg, 111);
        then([&](HWND) { escape(); });
    });
    run();
    EXPECT_EQ(stored("UseLoginPassword"), "<missing>");
}

TEST_F(ConfigDialog, AltLChecksTheLoginPasswordBoxOnlyWhileProtectionIsOn) {
    for (const char *flag : {"1", "0"}) {
        SCOPED_TRACE(std::string("PWProtected=") + flag);
        config.write(std::string("[ScreenSaver.Sweetsav]\r\nPWProtected=") + flag + "\r\n");
        ResetConfigDialog();
        then([&](HWND) {
            screen().key('L', 'l', /*alt=*/true);
            then([&](HWND) { enter(); });
        });
        run();
        EXPECT_EQ(stored("UseLoginPassword"), flag[0] == '1' ? "1" : "<missing>");
    }
}

}  // namespace
