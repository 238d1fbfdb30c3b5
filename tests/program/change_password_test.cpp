// The change-password dialog on the headless screen, driven by keys and clicks: the fields that
// follow Old and New, both checks with their message boxes, the one write, and help.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/skeleton.h"
#include "password/password.h"
#include "platform/controls/controls.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/profile/profile_testing.h"
#include "settings/settings.h"
#include "tests/support/core_dumps.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_password.h"

using sweet_test::ProgramTest;

namespace {

// Stored forms worked out by hand in password_scrambler_test.cpp.
using sweet_test::kStoredTestPassword;
// The stored form belongs to the upper-cased text, so typing "ab", "aB" or "AB" as a new password
// must end in this same value. The tests mix letter cases on purpose and still compare with one
// constant.
constexpr char kStoredAB[] = "Ak";    // "AB"
constexpr char kStoredABC[] = "*(C";  // "ABC"
// "AP" and "A3", whose stored forms differ only in letter case, worked out by hand in
// unlock_test.cpp.
constexpr char kStoredAP[] = "Sy";

// HelpWindow() recognises the help window by this caption alone, so the two must change together.
constexpr char kHelpCaption[] = "Sweetfall Hearts Help";

// These must match the control ids in the DLGCHANGEPASSWORD template. kOld has a second use: a
// dialog that holds a control with this id is taken for the password dialog, and one without it
// for a message box.
enum : int16_t {
    kOldLabel = 100,
    kNewLabel = 101,
    kRetypeLabel = 102,
    kOld = 104,
    kNew = 105,
    kRetype = 106,
    kHelp = 109
};

// Other settings around the stored password, which the dialog must leave byte for byte.
std::string File(const char *stored) {
    // A null argument leaves the Password line out, while "" writes "Password=" with an empty
    // value. The tests keep these two states apart: the first is a file that never had a password,
    // the second is what removing one leaves behind. The line stands before "Other=kept", so a
    // replaced value stays in that place, whereas a newly added key lands after it.
    std::string ini =
        "; my settings\n[ScreenSaver.Sweetsav]\nSpeed=70\nPWProtected=0\n\n[ScreenSaver]\n";
    if (stored) ini += std::string("Password=") + stored + "\n";
    return ini + "Other=kept\n";
}

// Text is cut at 299 bytes plus the terminator. A message compared through this helper has to stay
// below that, including the one for a failed write, which contains the whole path of the settings
// file.
std::string Text(HWND h) {
    char buf[300];
    GetWindowText(h, buf, sizeof buf);
    return buf;
}

// Message boxes are dialogs too and appear in this list beside the password dialog, so callers
// tell them apart by looking for kOld.
std::vector<HWND> Dialogs() {
    std::vector<HWND> out;
    for (HWND h : plat::top_level_windows())
        if (IsWindow(h) && plat::dialog::state_of(h)) out.push_back(h);
    return out;
}

// Returns the first match, or 0 when help is not up. Tests use the 0 to show that help was closed
// or never opened.
HWND HelpWindow() {
    for (HWND h : plat::top_level_windows())
        if (IsWindow(h) && Text(h) == kHelpCaption) return h;
    return 0;
}

// A message box: a dialog with a text and an OK button but none of the password fields.
struct Box {
    // The strings are copies, because the expectations are checked after run() has returned, when
    // the box and its controls are long gone.
    HWND hwnd = 0;
    std::string caption, text;
    bool icon = false;
};
// Takes a snapshot of the boxes on screen at this moment. It has to be called in the step that
// runs while the box is up, before the Enter that dismisses it.
std::vector<Box> Boxes() {
    std::vector<Box> out;
    for (HWND h : Dialogs()) {
        if (GetDlgItem(h, kOld)) continue;
        Box b;
        b.hwnd = h;
        b.caption = Text(h);
        // The message text sits in the control with id -1, the usual id of a static control that
        // nobody needs to address.
        b.text = Text(GetDlgItem(h, -1));
        // The icon is looked up by control kind among the children, so this tells whether there is
        // one, not which one.
        for (HWND c : plat::find_window(h)->children)
            if (plat::controls::kind_of(c) == plat::controls::Kind::Icon) b.icon = true;
        out.push_back(b);
    }
    return out;
}

// Every script works on dlg: run() clears it, the step made by opened() sets it, and the helpers
// that take a control id read it. They are therefore of use only from the first step onwards,
// while the dialog is alive.
class ChangePassword : public ProgramTest {
  protected:
    void SetUp() override {
        hMainInstance = 1;
        load_strings();
        MyHelpMessage = RegisterWindowMessage(szAppName);
    }
    // Closes help that a failed test may have left up, so that it cannot satisfy a later
    // HelpWindow() check. Quitting when no help is open does no harm: the call still returns 1.
    void TearDown() override { WinHelp(0, "control.hlp", HELP_QUIT, 0); }

    // Runs the dialog; each step runs when its loop (or a message box's) has nothing left to do.
    // A dialog still open when the steps are spent is ended with -2 and the case fails.
    int16_t run(std::vector<std::function<void()>> steps) {
        // DialogBox does not return until the dialog ends, so the script has to run from inside
        // its message loop. The idle callback hands out one step each time the queue is empty,
        // which is why the effect of a key is checked in the step after the one that typed it.
        size_t next = 0;
        int spare = 0;
        screen().set_idle([&] {
            if (next < steps.size()) {
                // The index moves on before the step is called. If a step starts a nested loop
                // that goes idle as well, that loop gets the following step and not the same one
                // again.
                steps[next++]();
                return true;
            }
            // The failure is reported once, at the first spare call. The callback answers true for
            // spare calls one to four, giving the loops time to unwind, and false at the fifth, so
            // a dialog that will not close cannot keep it going for ever.
            if (spare++ == 0) ADD_FAILURE() << "the steps are spent and a dialog is still open";
            // Ends message boxes as well as the password dialog, since an open box would keep the
            // dialog below it from returning.
            for (HWND h : Dialogs()) EndDialog(h, -2);
            return spare < 5;
        });
        // Drops the handle of an earlier run in the same test, so that opened() cannot pass on a
        // stale one.
        dlg = 0;
        // The result is the value given to EndDialog: the tests expect 1 after an accepted OK, 0
        // after Cancel, and -2 marks a dialog that run() had to end itself.
        int16_t r = DialogBox(1, 2000, 0, DLGCHANGEPASSWORD);
        // The callback holds references to this function's locals, so it must be removed before
        // they go out of scope.
        screen().set_idle(nullptr);
        // Without this check, a dialog that closed too early would skip the expectations in the
        // remaining steps and the test would pass unnoticed.
        EXPECT_EQ(next, steps.size()) << "the dialog ended before the last step";
        return r;
    }

    // The first step of every script: finds the dialog.
    std::function<void()> opened(std::function<void()> then = [] {}) {
        // The callable is captured by value because it runs long after opened() has returned. The
        // ASSERT leaves just this lambda: when no dialog is found, the rest of the first step is
        // skipped but later steps still run.
        return [this, then] {
            for (HWND h : Dialogs())
                if (GetDlgItem(h, kOld)) dlg = h;
            ASSERT_NE(dlg, 0);
            then();
        };
    }

    HWND item(int16_t id) { return GetDlgItem(dlg, id); }
    bool enabled(int16_t id) { return IsWindowEnabled(item(id)) != 0; }
    // Gives the id of the focused control, or -1 when nothing has the focus or it lies outside the
    // dialog, for example in a message box or the help window.
    int focus() {
        return GetFocus() && GetParent(GetFocus()) == dlg ? GetWindowWord(GetFocus(), GWW_ID) : -1;
    }
    // DM_GETDEFID answers with the id in the low word and DC_HASDEFID in the high word. Without
    // that mark the dialog has no default button, and Enter then counts as IDOK, so that is what
    // is returned.
    int default_id() {
        LRESULT d = SendMessage(dlg, DM_GETDEFID, 0, 0);
        return HIWORD(d) == plat::dialog::DC_HASDEFID ? LOWORD(d) : (WORD)IDOK;
    }
    int length(int16_t id) { return GetWindowTextLength(item(id)); }

    // Aims at the centre of the control in screen coordinates. The click is real input: it moves
    // the focus, and a disabled control does not take it.
    void click(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        screen().click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Types into whatever the field already holds and does not empty it first. The field must be
    // enabled when the click is handled, so with a password stored, Old needs some text before New
    // or Retype can be filled.
    void fill(int16_t id, const std::string &text) {
        click(item(id));
        screen().type(text);
    }
    // The first argument is the key and the second the character it produces, here carriage
    // return. Backspace is sent the same way with 8, while keys without a character, such as End,
    // leave the second out.
    void enter() { screen().key(VK_RETURN, 13); }
    // A posted message, and a wake-up for the loop, which otherwise waits on for input.
    void post(HWND h, UINT msg) {
        PostMessage(h, msg, 0, 0);
        screen().call_at(0, [] {});
    }

    // Valid while the loop inside run() is going. After run() returns it still holds the old
    // value, so results needed later are saved in locals by the steps.
    HWND dlg = 0;
};

TEST_F(ChangePassword, WithNoPasswordOldIsOffAndEnterPressesCancelUntilNewHasText) {
    config.write(File(nullptr));
    EXPECT_EQ(run({opened([&] {
                  EXPECT_FALSE(enabled(kOld));
                  EXPECT_FALSE(enabled(kOldLabel));
                  EXPECT_TRUE(enabled(kNew));
                  EXPECT_TRUE(enabled(kNewLabel));
                  EXPECT_TRUE(enabled(kRetype));
                  EXPECT_TRUE(enabled(kRetypeLabel));
                  EXPECT_FALSE(enabled(IDOK));
                  EXPECT_EQ(default_id(), IDCANCEL);
                  EXPECT_EQ(focus(), kNew);
                  EXPECT_EQ(Text(dlg), "Change Password");
                  // With OK greyed, the default button is Cancel, so Enter ends the dialog with 0.
                  enter();
              })}),
              0);
    EXPECT_EQ(config.read(), File(nullptr)) << "Cancel writes nothing";
}

// Without a stored password the focus starts in New, so text typed in the first step lands there
// with no click. OK then follows New alone: one letter enables it, and erasing that letter greys
// it again.
TEST_F(ChangePassword, WithNoPasswordTextInNewEnablesOkAndMakesItTheDefault) {
    config.write(File(nullptr));
    EXPECT_EQ(run({opened([&] { screen().type("a"); }),
                   [&] {
                       EXPECT_TRUE(enabled(IDOK));
                       EXPECT_EQ(default_id(), IDOK);
                       screen().key(VK_BACK, 8);
                   },
                   [&] {
                       EXPECT_FALSE(enabled(IDOK)) << "an empty New greys OK again";
                       EXPECT_EQ(default_id(), IDCANCEL);
                       // New is still focused, so "abc" goes there. Retype gets "ABC", which must
                       // count as equal, and both lead to the stored form of "ABC".
                       screen().type("abc");
                       fill(kRetype, "ABC");  // differs only in case
                       enter();
                   }}),
              1);
    // A new key goes after the last one of its section.
    std::string expected = File(nullptr) + "Password=" + kStoredABC + "\n";
    EXPECT_EQ(config.read(), expected)
        << "the stored form of the upper-cased text, and nothing else";
}

// One letter in Old is enough to open the other two fields. Whether it is the right password is
// not tested until OK, which is enabled from the start here, unlike in the case with no password.
TEST_F(ChangePassword, WithAPasswordNewAndRetypeFollowOld) {
    config.write(File(kStoredTestPassword));
    EXPECT_EQ(run({opened([&] {
                       EXPECT_EQ(focus(), kOld);
                       EXPECT_TRUE(enabled(kOld));
                       EXPECT_TRUE(enabled(kOldLabel));
                       for (int16_t id : {kNew, kNewLabel, kRetype, kRetypeLabel})
                           EXPECT_FALSE(enabled(id)) << id;
                       EXPECT_TRUE(enabled(IDOK));
                       EXPECT_EQ(default_id(), IDOK);
                       screen().type("p");
                   }),
                   [&] {
                       for (int16_t id : {kNew, kNewLabel, kRetype, kRetypeLabel})
                           EXPECT_TRUE(enabled(id)) << id;
                       screen().key(VK_BACK, 8);
                   },
                   [&] {
                       for (int16_t id : {kNew, kNewLabel, kRetype, kRetypeLabel})
                           EXPECT_FALSE(enabled(id)) << id;
                       click(item(IDCANCEL));
                   }}),
              0);
    EXPECT_EQ(config.read(), File(kStoredTestPassword));
}

TEST_F(ChangePassword, AWrongOldPasswordEmptiesAllThreeFields) {
    // A wrong entry, and an empty one: both are reported.
    for (const char *old : {"pw2", ""}) {
        config.write(File(kStoredTestPassword));
        std::vector<Box> boxes;
        EXPECT_EQ(run({opened([&] {
                           screen().type(old);
                           // The extra letter keeps Old non-empty, so that New and Retype can be
                           // filled even in the case where Old is meant to be empty at the end.
                           // Old holds "pw2x" or "x" for now.
                           screen().type("x");  // New and Retype need Old to hold text
                       }),
                       [&] {
                           fill(kNew, "abc");
                           fill(kRetype, "abc");
                           click(item(kOld));
                           // The click may put the caret anywhere in the text. End moves it behind
                           // the last letter, so that Backspace takes away the "x" and leaves
                           // "pw2" or "".
                           screen().key(VK_END);
                           screen().key(VK_BACK, 8);  // the "x" again
                           if (*old)
                               enter();
                           else
                               click(item(IDOK));
                       },
                       [&] {
                           boxes = Boxes();
                           enter();  // the message box's OK
                       },
                       [&] {
                           EXPECT_TRUE(Boxes().empty());
                           for (int16_t id : {kOld, kNew, kRetype}) EXPECT_EQ(length(id), 0) << id;
                           EXPECT_EQ(focus(), kOld);
                           EXPECT_FALSE(enabled(kNew));
                           EXPECT_FALSE(enabled(kRetype));
                           click(item(IDCANCEL));
                       }}),
                  0)
            << "old \"" << old << "\"";
        // Stops here when no box was seen, since the lines below index the first element.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Change Password");
        EXPECT_EQ(boxes[0].text,
                  "The value for Old Password is not correct.\n\n"
                  "Check your screen-saver password, and then try again.");
        EXPECT_TRUE(boxes[0].icon) << "a stop icon";
        EXPECT_EQ(config.read(), File(kStoredTestPassword)) << "nothing is stored";
    }
}

// The order of the checks shows here: Old is right, so its text stays and the focus goes to New,
// while a wrong Old empties everything. Old still holds three letters, which is also why New
// remains enabled.
TEST_F(ChangePassword, NewAndRetypeThatDifferAreEmptiedAndOldKeepsItsText) {
    config.write(File(kStoredTestPassword));
    std::vector<Box> boxes;
    EXPECT_EQ(run({opened([&] { screen().type("PW1"); }),
                   [&] {
                       fill(kNew, "abc");
                       fill(kRetype, "abd");
                       enter();
                   },
                   [&] {
                       boxes = Boxes();
                       enter();
                   },
                   [&] {
                       EXPECT_EQ(length(kOld), 3);
                       EXPECT_EQ(length(kNew), 0);
                       EXPECT_EQ(length(kRetype), 0);
                       EXPECT_EQ(focus(), kNew);
                       EXPECT_TRUE(enabled(kNew));
                       click(item(IDCANCEL));
                   }}),
              0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Change Password");
    EXPECT_EQ(boxes[0].text,
              "The values for New Password and Retype New Password do not match.\n\nTry again.");
    EXPECT_TRUE(boxes[0].icon);
    EXPECT_EQ(config.read(), File(kStoredTestPassword));
}

// A stored form that cannot be written: the box says so, with the file and the reason, the
// dialog stays open with what was typed, and nothing claims the password changed. OK again,
// once the fault is gone, stores it.
TEST_F(ChangePassword, AFailedWriteSaysThePasswordWasNotChangedAndTheDialogStays) {
    using plat::profile::testing::WriteFailure;
    // Each case presses OK twice in one opening: the first write fails at the given step, the
    // second succeeds. The cases cover adding a key to the file as well as replacing the value of
    // an existing one.
    struct Case {
        const char *stored;  // nullptr: no password yet
        WriteFailure step;
        // The errno value that the failing step reports. The message must carry its strerror()
        // text, so a box that names a general failure would not pass.
        int reason;
    } cases[] = {
        {nullptr, WriteFailure::before_rename, EIO},
        {kStoredAB, WriteFailure::during_write, ENOSPC},
        {kStoredAB, WriteFailure::before_flush, EIO},
    };
    for (const Case &c : cases) {
        config.write(File(c.stored));
        std::vector<Box> boxes;
        EXPECT_EQ(run({opened([&] {
                           // With no password stored, Old is disabled and the focus is in New, so
                           // typing here would put the letters into the wrong field.
                           if (c.stored) screen().type("ab");
                       }),
                       [&] {
                           fill(kNew, "pw1");
                           fill(kRetype, "pw1");
                           // Armed in the same step as the Enter that follows, so that the write
                           // caused by OK is the one that meets the fault.
                           plat::profile::testing::fail_writes_at(c.step);
                           enter();
                       },
                       [&] {
                           boxes = Boxes();
                           // Read while the box is still up, so the file is known to be whole at
                           // the moment the user is told that nothing changed.
                           EXPECT_EQ(config.read(), File(c.stored)) << "the file changed";
                           enter();
                       },
                       [&] {
                           EXPECT_TRUE(Boxes().empty());
                           EXPECT_TRUE(IsWindow(dlg)) << "the dialog closed";
                           EXPECT_EQ(length(kNew), 3);
                           EXPECT_EQ(length(kRetype), 3);
                           // Nothing is typed again after this. The Enter that follows must store
                           // the "pw1" still held by both fields.
                           plat::profile::testing::reset();
                           enter();
                       }}),
                  1);
        // Repeated for a script that ended before reaching its last step: an armed fault would
        // otherwise spill over into the next case.
        plat::profile::testing::reset();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Change Password");
        EXPECT_EQ(boxes[0].text, "The new password could not be saved in\n" + config.path() +
                                     ":\n" + std::strerror(c.reason) +
                                     ".\n\nThe password has not been changed.");
        EXPECT_TRUE(boxes[0].icon) << "a stop icon";
        // A new key goes after the last key of its section.
        EXPECT_EQ(config.read(), c.stored
                                     ? File(kStoredTestPassword)
                                     : File(nullptr) + "Password=" + kStoredTestPassword + "\n")
            << "stored once the fault was gone";
    }
}

// Cancel after a failed write keeps the old password in force.
TEST_F(ChangePassword, CancelAfterAFailedWriteKeepsTheOldPassword) {
    config.write(File(kStoredAB));
    EXPECT_EQ(run({opened([&] { screen().type("ab"); }),
                   [&] {
                       fill(kNew, "pw1");
                       fill(kRetype, "pw1");
                       plat::profile::testing::fail_writes_at(
                           plat::profile::testing::WriteFailure::before_rename);
                       enter();
                   },
                   [&] { enter(); },
                   [&] {
                       // Clears the fault before Cancel, so that an unwanted write at this point
                       // would succeed and show up in the file.
                       plat::profile::testing::reset();
                       click(item(IDCANCEL));
                   }}),
              0);
    EXPECT_EQ(config.read(), File(kStoredAB));
}

// Old is compared without regard to case, and "ab" against "aB" counts as a match. The new value
// takes the place of the old one, so the file equals File(kStoredAB) with the key still above
// "Other=kept".
TEST_F(ChangePassword, TheOldPasswordInAnotherCaseReplacesIt) {
    config.write(File(kStoredTestPassword));
    EXPECT_EQ(run({opened([&] { screen().type("Pw1"); }),
                   [&] {
                       fill(kNew, "ab");
                       fill(kRetype, "aB");
                       enter();
                   }}),
              1);
    std::string expected = File(kStoredAB);
    EXPECT_EQ(config.read(), expected);
}

// New and Retype are both empty, hence equal, and pass the second check. That is the way to remove
// a password, and it leaves "Password=" in the file rather than deleting the line.
TEST_F(ChangePassword, TheRightOldPasswordWithEmptyNewEntriesRemovesThePassword) {
    config.write(File(kStoredTestPassword));
    EXPECT_EQ(run({opened([&] {
                  screen().type("pw1");
                  enter();
              })}),
              1);
    EXPECT_EQ(config.read(), File("")) << "the key stays, with an empty value";
}

// Case has to be ignored in the typed text but not in the stored form. Comparing stored forms with
// something like lstrcmpi would let "a3" in for "AP"; the second run shows that "aP" is still
// accepted.
TEST_F(ChangePassword, AnOldPasswordWhoseStoredFormDiffersOnlyInLetterCaseIsWrong) {
    config.write(File(kStoredAP));
    std::vector<Box> boxes;
    EXPECT_EQ(run({opened([&] { screen().type("a3"); }),
                   [&] {
                       fill(kNew, "x");
                       fill(kRetype, "x");
                       enter();
                   },
                   [&] {
                       boxes = Boxes();
                       enter();
                   },
                   [&] { click(item(IDCANCEL)); }}),
              0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, szBadOldPW);
    EXPECT_EQ(config.read(), File(kStoredAP)) << "nothing is stored";

    // The password itself in any letter case is right.
    EXPECT_EQ(run({opened([&] { screen().type("aP"); }),
                   [&] {
                       fill(kNew, "ab");
                       fill(kRetype, "AB");
                       enter();
                   }}),
              1);
    EXPECT_EQ(config.read(), File(kStoredAB));
}

// Refused letters leave both fields empty, which looks just like the request to remove the
// password. OK must tell the two apart and keep the dialog open, or the user would lose the
// password without having asked for it.
TEST_F(ChangePassword, CharactersTheCodePageCannotHoldAreRefusedAndNeverStoreAnEmptyPassword) {
    config.write(File(kStoredTestPassword));
    int beeps = screen().beeps();
    bool open_after_ok = false;
    EXPECT_EQ(run({opened([&] { screen().type("pw1"); }),
                   [&] {
                       // A Cyrillic word typed into both fields: each letter beeps, none is taken.
                       click(item(kNew));
                       for (int i = 0; i < 6; ++i) screen().key_outside_1252();
                       click(item(kRetype));
                       for (int i = 0; i < 6; ++i) screen().key_outside_1252();
                   },
                   [&] {
                       EXPECT_EQ(length(kNew), 0);
                       EXPECT_EQ(length(kRetype), 0);
                       // Six letters in each of the two fields, one beep for each letter. The
                       // count is taken against a value read beforehand because the screen's
                       // counter keeps running.
                       EXPECT_EQ(screen().beeps(), beeps + 12);
                       enter();
                   },
                   [&] {
                       open_after_ok = IsWindow(dlg) != 0;
                       EXPECT_EQ(focus(), kNew);
                       click(item(IDCANCEL));
                   }}),
              0);
    EXPECT_TRUE(open_after_ok) << "OK with refused entries does not end the dialog";
    EXPECT_EQ(config.read(), File(kStoredTestPassword)) << "the password is not taken away";
}

// This is the counterpart to the refused characters above: a letter also beeps and is dropped
// here, but the user has seen 20 letters arrive, and 20 Backspaces then empty the field
// deliberately. The other field is left untouched and empty, so the two match.
TEST_F(ChangePassword, ALetterPastTheLimitThenErasedStillRemovesThePassword) {
    // 21 letters into one of the two fields, the 21st refused by the limit; then all erased. The
    // field was seen full, so its empty text is the user's: the password goes.
    for (int16_t field : {kNew, kRetype}) {
        SCOPED_TRACE(field == kNew ? "New" : "Retype");
        config.write(File(kStoredTestPassword));
        int beeps = 0;
        EXPECT_EQ(run({opened([&] { screen().type("pw1"); }),
                       [&] {
                           beeps = screen().beeps();
                           fill(field, "abcdefghijklmnopqrstu");
                       },
                       [&] {
                           EXPECT_EQ(length(field), 20);
                           EXPECT_EQ(screen().beeps(), beeps + 1) << "the 21st letter beeps";
                           for (int i = 0; i < 20; ++i) screen().key(VK_BACK, 8);
                       },
                       [&] {
                           EXPECT_EQ(length(field), 0);
                           enter();
                       }}),
                  1);
        EXPECT_EQ(config.read(), File("")) << "the key stays, with an empty value";
    }
}

TEST_F(ChangePassword, TheDialogKeepsItsMemoryOutOfCoreFiles) {
    config.write(File(kStoredTestPassword));
    // In a child process, which starts dumpable and allowed core files.
    int result = sweet_test::run_unprivileged(config, [&] {
        // Core files are allowed first, so that finding them off later can be put down to the
        // dialog and not to the way the child process started.
        if (!sweet_test::allow_core_dumps()) return 3;
        bool off = false;
        run({opened([&] {
            // Sampled while the dialog is open, since that is when passwords are in its fields.
            // The flag starts as false, so a dialog that never opens gives 1 and not a false
            // success.
            off = sweet_test::core_dumps_off();
            click(item(IDCANCEL));
        })});
        return off ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "1: core files were possible while the dialog was open; 3: the child "
                            "could not allow core files to begin with";
}

// Each field is given 21 letters and must keep 20. The first batch goes to Old, which has the
// focus, and also enables the other two fields for the next step.
TEST_F(ChangePassword, EachFieldTakesTwentyCharacters) {
    config.write(File(kStoredTestPassword));
    EXPECT_EQ(run({opened([&] { screen().type("abcdefghijklmnopqrstu"); }),
                   [&] {
                       fill(kNew, "abcdefghijklmnopqrstu");
                       fill(kRetype, "abcdefghijklmnopqrstu");
                   },
                   [&] {
                       for (int16_t id : {kOld, kNew, kRetype}) EXPECT_EQ(length(id), 20) << id;
                       click(item(IDCANCEL));
                   }}),
              0);
}

TEST_F(ChangePassword, TheStoredFormIsKeptFromTheGroupAndOthersWhateverTheModeWas) {
    // No file yet: made for its owner alone.
    EXPECT_EQ(run({opened([&] {
                  // No file means no password, so the focus is in New and this text goes there.
                  screen().type("ab");
                  fill(kRetype, "ab");
                  enter();
              })}),
              1);
    struct stat st;
    ASSERT_EQ(stat(config.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(config.read(), std::string("[ScreenSaver]\nPassword=") + kStoredAB + "\n");

    // A file that holds a stored password is kept from the group and others; every other bit
    // stays as the user left it. Removing the password leaves the mode alone.
    struct ModeCase {
        // The expected mode is the old one without its group and other bits: 0644 becomes 0600,
        // and 0700 stays 0700 because the owner's execute bit is not touched. With an empty new
        // password no secret is stored, so 0644 stays 0644.
        mode_t before;
        const char *new_password;
        mode_t after;
    } cases[] = {
        {0600, "pw1", 0600},        {0640, "pw1", 0600}, {0644, "pw1", 0600},
        {0666, "pw1", 0600},        {0604, "pw1", 0600}, {0700, "pw1", 0700},
        {0400 | 0200, "pw1", 0600}, {0644, "", 0644},    {0640, "", 0640},
    };
    for (const ModeCase &c : cases) {
        config.write(File(kStoredAB));
        // Set with chmod after the file is written, because the umask has no say in chmod and the
        // starting mode is exactly the one in the table.
        ASSERT_EQ(chmod(config.path().c_str(), c.before), 0);
        EXPECT_EQ(run({opened([&] {
                      screen().type("ab");
                      // All of this input fits in one step because it is handled in order: "ab"
                      // has reached Old, and so enabled New, by the time this click arrives. For
                      // the empty password, the fill is just a click.
                      fill(kNew, c.new_password);
                      fill(kRetype, c.new_password);
                      enter();
                  })}),
                  1);
        ASSERT_EQ(stat(config.path().c_str(), &st), 0);
        // The wider mask includes the set-id and sticky bits, so a change to those would be
        // noticed as well.
        EXPECT_EQ(st.st_mode & 07777, c.after)
            << std::oct << c.before << " with new password \"" << c.new_password << "\"";
        EXPECT_EQ(config.read(), File(*c.new_password ? kStoredTestPassword : ""));
    }
}

TEST_F(ChangePassword, HelpOpensFromTheButtonAndFromTheHelpMessage) {
    config.write(File(kStoredTestPassword));
    EXPECT_EQ(run({opened([&] { click(item(kHelp)); }),
                   [&] {
                       HWND help = HelpWindow();
                       ASSERT_NE(help, 0) << "the Help button opens the help window";
                       EXPECT_TRUE(IsWindowVisible(help));
                       EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays open";
                       EXPECT_TRUE(Boxes().empty());
                       // Help is closed before the message is posted, so that the window found in
                       // the next step can only come from the message.
                       WinHelp(0, "control.hlp", HELP_QUIT, 0);
                       EXPECT_EQ(HelpWindow(), 0);
                       // F1 reaches the dialog as the registered help message.
                       post(dlg, MyHelpMessage);
                   },
                   [&] {
                       EXPECT_NE(HelpWindow(), 0) << "the help message opens it too";
                       click(item(IDCANCEL));
                   }}),
              0);
    EXPECT_EQ(HelpWindow(), 0) << "ending the dialog quits help";
}

TEST_F(ChangePassword, F1OpensHelpThroughTheHelpKeyHook) {
    // The hook as the entry installs it for the whole run.
    HHOOK next = SetWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
    // SetWindowsHook returns the hook that was installed before. It is kept where the program
    // keeps it, in the state the hook function works with.
    fnNextMsgFilterHookFunc = next;
    config.write(File(kStoredTestPassword));
    EXPECT_EQ(run({opened([&] { screen().key(VK_F1); }),
                   [&] {
                       EXPECT_NE(HelpWindow(), 0) << "F1 in the Old field opens help";
                       EXPECT_EQ(length(kOld), 0) << "the key itself never reaches the field";
                       click(item(IDCANCEL));
                   }}),
              0);
    EXPECT_EQ(HelpWindow(), 0);
    // The hook belongs to the process and not to the fixture, so it would otherwise stay in place
    // for later tests.
    UnhookWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
}

// A help request that succeeded in one opening still counts in the next. The first run starts help
// and quits it with OK; the second makes no request, yet its Cancel closes help opened by a direct
// WinHelp call.
TEST_F(ChangePassword, HelpQuitsWhenTheDialogEndsAfterHelpStartedEvenInAnEarlierOpening) {
    config.write(File(nullptr));
    EXPECT_EQ(run({opened([&] { click(item(kHelp)); }),
                   [&] {
                       HWND help = HelpWindow();
                       ASSERT_NE(help, 0);
                       EXPECT_EQ(GetActiveWindow(), help) << "help comes up in front";
                       // Help is the active window at this point, so typing needs the click in
                       // fill() first to bring the focus back to the dialog.
                       fill(kNew, "ab");  // a click takes the user back to the dialog
                       fill(kRetype, "ab");
                       click(item(IDOK));
                   }}),
              1);
    EXPECT_EQ(HelpWindow(), 0) << "a successful OK quits help";

    // Help opened from elsewhere; this opening never asked for help, yet it still quits it.
    ASSERT_TRUE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000));
    EXPECT_EQ(run({opened([&] { click(item(IDCANCEL)); })}), 0);
    EXPECT_EQ(HelpWindow(), 0);
}

TEST_F(ChangePassword, HelpThatCannotStartSaysSoAndTheDialogStays) {
    config.write(File(kStoredTestPassword));
    std::vector<Box> boxes;
    EXPECT_EQ(run({opened([&] {
                       // The fault is used up by the first request it meets: the direct WinHelp
                       // call in the last step succeeds without anything being reset.
                       plat::inject_fault(plat::Fault::WinHelp);
                       click(item(kHelp));
                   }),
                   [&] {
                       boxes = Boxes();
                       enter();
                   },
                   [&] {
                       EXPECT_TRUE(IsWindow(dlg));
                       EXPECT_EQ(HelpWindow(), 0);
                       // Help that is not up is not quit: open it from outside and cancel.
                       ASSERT_TRUE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000));
                       click(item(IDCANCEL));
                   }}),
              0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Sweetfall Hearts");
    EXPECT_EQ(boxes[0].text,
              "Not enough memory to start Help.\n\n"
              "Quit one or more applications to increase available memory, and then try again.");
    EXPECT_FALSE(boxes[0].icon) << "no icon";
    // The difference from the test before this one is that the sole request made by the dialog
    // failed. Cancel must then leave alone a help window opened by somebody else.
    EXPECT_NE(HelpWindow(), 0) << "the failed request left nothing to quit";
}

// The help engine's stand-in on its own: which requests open the window, and how it goes.
class HelpEngine : public ProgramTest {
  protected:
    void TearDown() override { WinHelp(0, "control.hlp", HELP_QUIT, 0); }
    // No dialog loop runs in these tests, so messages have to be dispatched by hand. PeekMessage
    // does not wait, and the loop ends as soon as the queue is empty.
    void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // The help window's pixels as the display has them, after painting.
    std::vector<uint32_t> pixels(HWND help) {
        pump();
        cairo_surface_t *s = screen().surface(plat::find_window(help)->native);
        std::vector<uint32_t> out;
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        // Stored row by row from the top, so two results from the same window are equal exactly
        // when no pixel has changed.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(sweet_test::pixel(s, x, y));
        return out;
    }
};

TEST_F(HelpEngine, OnlyThePasswordTopicOfControlHlpOpensIt) {
    struct Case {
        const char *file;
        UINT command;
        DWORD data;
        BOOL result;
        bool opens;
    } cases[] = {
        {"control.hlp", HELP_CONTEXT, 9000, 1, true},
        {"CONTROL.HLP", HELP_CONTEXT, 9000, 1, true},  // file names are blind to case
        {"control.hlp", HELP_CONTEXT, 9001, 0, false},
        {"control.hlp", HELP_CONTEXT, 0, 0, false},
        {"other.hlp", HELP_CONTEXT, 9000, 0, false},
        {"/etc/control.hlp", HELP_CONTEXT, 9000, 0, false},
        {"", HELP_CONTEXT, 9000, 0, false},
        {nullptr, HELP_CONTEXT, 9000, 0, false},
        {"control.hlp", 3, 9000, 0, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WinHelp(0, c.file, c.command, c.data), c.result)
            << (c.file ? c.file : "null") << " " << c.data;
        EXPECT_EQ(HelpWindow() != 0, c.opens) << (c.file ? c.file : "null") << " " << c.data;
        // Closing after each case makes the next one start without a window, so a refused request
        // cannot be mistaken for one that opened it. The result is 1 whether or not there was
        // anything to close.
        EXPECT_EQ(WinHelp(0, "control.hlp", HELP_QUIT, 0), 1);
        EXPECT_EQ(HelpWindow(), 0);
    }
}

TEST_F(HelpEngine, ASecondRequestBringsTheSameWindowToTheFront) {
    ASSERT_TRUE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000));
    HWND first = HelpWindow();
    ASSERT_TRUE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000));
    EXPECT_EQ(HelpWindow(), first);
    int count = 0;
    // The comparison adds 1 for each window with the caption. Comparing handles alone would miss a
    // second window behind the first, since HelpWindow() stops at its first match.
    for (HWND h : plat::top_level_windows()) count += Text(h) == kHelpCaption;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_TRUE(IsWindowVisible(first));
}

TEST_F(HelpEngine, AWindowThatCannotBeMadeIsReported) {
    plat::inject_fault(plat::Fault::WinHelp);
    EXPECT_EQ(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
    EXPECT_EQ(HelpWindow(), 0);
    // The first fault makes the request itself fail, this one the creation of a window during it.
    // Both must be reported as 0 and leave no window behind.
    plat::inject_fault(plat::Fault::CreateWindow);
    EXPECT_EQ(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
    EXPECT_EQ(HelpWindow(), 0);
}

// The larger screen holds all of the text and the smaller one does not, so the same Page Down must
// leave the picture unchanged at 1024 by 768 and change it at 640 by 480.
TEST_F(HelpEngine, TheTextFitsTheScreenOrScrollsAndEscapeCloses) {
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{640, 480}}) {
        plat::headless::Options o;
        o.width = w;
        o.height = h;
        screen(o);
        ASSERT_TRUE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000));
        HWND help = HelpWindow();
        RECT r;
        GetWindowRect(help, &r);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        // The right and bottom edges of a RECT lie just outside the window, so they may equal the
        // screen size.
        EXPECT_LE(r.right, w);
        EXPECT_LE(r.bottom, h);
        std::vector<uint32_t> shown = pixels(help);
        // Counts pixels that are exactly black. An empty or unpainted text area would fall short
        // of the limit, and the scroll comparison below would then prove nothing.
        size_t ink = std::count(shown.begin(), shown.end(), 0x000000u);
        EXPECT_GT(ink, 1000u) << "the text is drawn";
        screen().key(VK_NEXT);
        // An empty callback due at once, which wakes the message queue so that the key just sent
        // is picked up by pump().
        screen().call_at(0, [] {});
        pump();
        pump();
        std::vector<uint32_t> paged = pixels(help);
        if (w == 640)
            EXPECT_NE(paged, shown) << "Page Down scrolls when the text does not fit";
        else
            EXPECT_EQ(paged, shown) << "nothing to scroll when all of it fits";
        screen().key(VK_ESCAPE, 27);
        screen().call_at(0, [] {});
        pump();
        pump();
        EXPECT_EQ(HelpWindow(), 0) << "Esc closes it";
    }
}

}  // namespace
