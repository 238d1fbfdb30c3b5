// The single-line edit field, driven by injected keys and clicks: editing keys, selection, the
// text limit, the width limit of a field that does not scroll, stars in a password field, and the
// notifications its parent hears.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/controls/controls.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// Style bit 0x80 lets a field scroll and 0x20 makes it a password field. So 11 scrolls, 12 hides
// its text, 13 is a plain twin of 12 in size, and 14 is narrow enough to fill up after a few
// digits. Field 11 stands first, and tests that type without setting the focus expect their text
// there.
constexpr const char kTemplate[] = R"(
DIALOG 920 10 10 220 80
STYLE 0x80C800C0
CAPTION "Fields"
FONT 8 "MS Sans Serif"
CONTROL 11 EDIT "" 4 4 200 12 0x50810080
CONTROL 12 EDIT "" 4 20 80 14 0x50810020
CONTROL 13 EDIT "" 4 36 80 14 0x50810000
CONTROL 14 EDIT "" 100 20 30 12 0x50810000
CONTROL 1 BUTTON "OK" 150 60 40 14 0x50010001
END
)";

// Registers dialog 920 before a test body runs it. The helpers look the fields up through dlg(),
// so the tests call them from the steps of run, before end().
class EditField : public DialogTest {
  public:
    EditField() { plat::resource::add_test_dialogs(kTemplate); }

    std::string text(int id) const {
        char buf[256];
        // The '#' filling makes a missing terminator show, where a zeroed buffer would supply one.
        std::memset(buf, '#', sizeof buf);
        GetDlgItemText(dlg(), static_cast<int16_t>(id), buf, sizeof buf);
        return buf;
    }
    std::pair<int, int> selection(int id) const {
        // The low word of the result is the start of the selection and the high word its end; they
        // are equal when there is only a caret.
        LRESULT s =
            SendDlgItemMessage(dlg(), static_cast<int16_t>(id), plat::controls::EM_GETSEL, 0, 0);
        return {LOWORD(s), HIWORD(s)};
    }
    // Shift is down for this one key only. Left down, it would make the next arrow in a case
    // extend the selection instead of moving the caret.
    void shift_key(WPARAM vk) {
        screen().key_down(VK_SHIFT);
        key(vk);
        screen().key_up(VK_SHIFT);
    }
};

TEST_F(EditField, EditingKeys) {
    struct Case {
        const char *what;
        std::function<void(EditField &)> keys;
        const char *text;
        int caret;
    };
    // In the second row the caret goes from 5 to 3, so the X lands between the two l's and the
    // caret ends at 4. In the Shift+Home row the selection runs from 0 to 5, so the Q replaces the
    // whole word. The last row sends keys whose characters are 3 and 27, which must neither enter
    // the text nor move the caret.
    const Case cases[] = {
        {"typing", [](EditField &t) { t.type("hello"); }, "hello", 5},
        {"Left twice, then a letter",
         [](EditField &t) { t.type("hello"), t.key(VK_LEFT), t.key(VK_LEFT), t.type("X"); },
         "helXlo", 4},
        {"Home, Delete", [](EditField &t) { t.type("hello"), t.key(VK_HOME), t.key(VK_DELETE); },
         "ello", 0},
        {"End, Backspace",
         [](EditField &t) { t.type("hello"), t.key(VK_HOME), t.key(VK_END), t.key(VK_BACK, 8); },
         "hell", 4},
        {"Backspace at the start does nothing",
         [](EditField &t) { t.type("ab"), t.key(VK_HOME), t.key(VK_BACK, 8); }, "ab", 0},
        {"Delete at the end does nothing", [](EditField &t) { t.type("ab"), t.key(VK_DELETE); },
         "ab", 2},
        {"Right stops at the end",
         [](EditField &t) { t.type("ab"), t.key(VK_RIGHT), t.key(VK_RIGHT); }, "ab", 2},
        {"Left stops at the start",
         [](EditField &t) { t.type("ab"), t.key(VK_HOME), t.key(VK_LEFT); }, "ab", 0},
        {"Shift+Home selects, typing replaces",
         [](EditField &t) { t.type("hello"), t.shift_key(VK_HOME), t.type("Q"); }, "Q", 1},
        {"Shift+Left twice, Backspace",
         [](EditField &t) {
             // The selection covers 3 to 5, and Backspace takes just that. If it also took the
             // character before it, "he" would be left.
             t.type("hello"), t.shift_key(VK_LEFT), t.shift_key(VK_LEFT), t.key(VK_BACK, 8);
         },
         "hel", 3},
        {"a selection, Delete",
         [](EditField &t) {
             // Only the h is selected, from 0 to 1. Delete removes it and must not take the e as
             // well.
             t.type("hello"), t.key(VK_HOME), t.shift_key(VK_RIGHT), t.key(VK_DELETE);
         },
         "ello", 0},
        {"control characters are not text",
         [](EditField &t) { t.type("a"), t.key('C', 3), t.key(0xDB, 27); }, "a", 1},
    };
    for (const Case &c : cases) {
        std::string got;
        std::pair<int, int> sel;
        // Each case gets a fresh dialog, so no text or selection carries over from the row before.
        run(920, 0,
            {[&] { c.keys(*this); },
             [&] {
                 got = text(11);
                 sel = selection(11);
                 end();
             }});
        EXPECT_EQ(got, c.text) << c.what;
        EXPECT_EQ(sel, std::make_pair(c.caret, c.caret)) << c.what;
    }
}

// The focus starts in field 11 and Tab takes it to 12. The typed n replaces "old" only because
// arriving by Tab selects the whole text; otherwise the letter would be added to it.
TEST_F(EditField, TypingReplacesTheTextThatTabSelected) {
    std::string got;
    run(920, 0,
        {[&] { SetDlgItemText(dlg(), 12, "old"); }, [&] { key(VK_TAB, 9); }, [&] { type("n"); },
         [&] {
             got = text(12);
             end();
         }});
    EXPECT_EQ(got, "n");
}

TEST_F(EditField, APasswordFieldShowsOneStarPerCharacter) {
    std::string shown, kept;
    run(920, 0,
        {[&] { SetFocus(item(12)); }, [&] { type("Secret 1"); },
         [&] {
             // Two views of the same field: the characters it draws, and the text it gives to the
             // program. The space counts too, so "Secret 1" makes eight stars.
             shown = plat::controls::edit_display_text(item(12));
             kept = text(12);
             end();
         }});
    EXPECT_EQ(shown, "********");
    EXPECT_EQ(kept, "Secret 1") << "the text itself is what was typed";
}

TEST_F(EditField, APasswordFieldDrawsStarsExactlyAsAPlainFieldWouldDrawThem) {
    // Fields 12 (password) and 13 (plain) have the same size: the password typed into one must
    // look exactly like a row of stars in the other.
    bool same = false;
    run(920, 0,
        {[&] {
             // Five characters against five stars. The focus is not moved to either field, so no
             // caret can make the two pictures differ.
             SetDlgItemText(dlg(), 12, "abc12");
             SetDlgItemText(dlg(), 13, "*****");
         },
         [&] {
             RECT a, b;
             GetWindowRect(item(12), &a);
             GetWindowRect(item(13), &b);
             cairo_surface_t *img = screen().composite();
             // Cairo may still hold drawing back; the flush is required before the pixels are read
             // directly.
             cairo_surface_flush(img);
             const unsigned char *d = cairo_image_surface_get_data(img);
             // The stride is the length of a row in bytes and may be more than the width times
             // four. Rows are therefore found in bytes first, and only then read as 32-bit pixels.
             int stride = cairo_image_surface_get_stride(img);
             // Set to true only here, so that the test fails if this step is not reached.
             same = true;
             for (int y = 0; y < a.bottom - a.top; ++y)
                 for (int x = 0; x < a.right - a.left; ++x) {
                     auto pa =
                         reinterpret_cast<const uint32_t *>(d + (a.top + y) * stride)[a.left + x];
                     auto pb =
                         reinterpret_cast<const uint32_t *>(d + (b.top + y) * stride)[b.left + x];
                     // The top byte holds no colour, so it is left out of the comparison.
                     if ((pa & 0xFFFFFF) != (pb & 0xFFFFFF)) same = false;
                 }
             // The caller owns the surface from composite(), and d points into it, so it is
             // released only after the last pixel is read.
             cairo_surface_destroy(img);
             end();
         }});
    EXPECT_TRUE(same);
}

TEST_F(EditField, ALimitOfTwentyRefusesTheTwentyFirstCharacter) {
    std::string got;
    run(920, 0,
        {[&] { PostMessage(item(11), EM_LIMITTEXT, 20, 0); },
         [&] { type("abcdefghijklmnopqrstuvwxyz"); },
         [&] {
             got = text(11);
             end();
         }});
    // Of 26 letters the first 20 stay, a to t, and the six after them are dropped.
    EXPECT_EQ(got, "abcdefghijklmnopqrst");
}

TEST_F(EditField, TheUnlockPromptsPasswordFieldTakesTwentyCharactersAndNoMore) {
    std::string got;
    // Dialog 2001 is not in this file's template. The 21 letters are one more than the limit, and
    // W is a wide letter, so a fit judged by the letters instead of the stars could show as a
    // shorter text.
    run(2001, 0,
        {[&] { PostMessage(item(107), EM_LIMITTEXT, 20, 0); },
         [&] { type("WWWWWWWWWWWWWWWWWWWWW"); },
         [&] {
             got = text(107);
             end();
         }});
    EXPECT_EQ(got, std::string(20, 'W')) << "twenty stars fit the field; the limit stops the 21st";
}

TEST_F(EditField, ANarrowFieldThatDoesNotScrollRefusesWhatDoesNotFit) {
    std::string narrow, wide;
    run(920, 0,
        {[&] { SetFocus(item(14)); }, [&] { type("1234567890123"); },
         [&] {
             narrow = text(14);
             SetFocus(item(11));
         },
         [&] { type("1234567890123"); },
         [&] {
             wide = text(11);
             end();
         }});
    // How many digits fit depends on the width of the font, so the size is held between bounds and
    // not to an exact count.
    EXPECT_LT(narrow.size(), 13u);
    EXPECT_GE(narrow.size(), 2u) << "a two-digit interval fits, as the configuration dialog needs";
    EXPECT_EQ(std::string("1234567890123").substr(0, narrow.size()), narrow)
        << "the first characters are kept";
    EXPECT_EQ(wide, "1234567890123") << "a field that scrolls takes it all";
}

TEST_F(EditField, TheConfigurationDialogsIntervalFieldTakesTwoDigitsButNotAnyAmount) {
    std::string got;
    // No step sets the focus, so the digits rely on field 101 having it when the dialog opens.
    run(2003, 0,
        {[&] { type("1234567890"); },
         [&] {
             got = text(101);
             end();
         }});
    EXPECT_GE(got.size(), 2u);
    EXPECT_LT(got.size(), 10u);
}

TEST_F(EditField, EveryNotificationReachesTheParent) {
    HWND f11 = 0, f12 = 0;
    run(920, 0,
        {[&] {
             // The handles are kept because the expected messages are built after run has
             // returned, when the dialog is gone.
             f11 = item(11);
             f12 = item(12);
             // Drops what was recorded while the dialog opened, so that the list starts with the
             // first typed letter.
             recorder.clear();
             type("a");
         },
         [&] { PostMessage(f11, EM_LIMITTEXT, 1, 0); }, [&] { type("b"); },  // refused
         [&] { SetDlgItemText(dlg(), 11, "set"); },                          // set from outside
         [&] { key(VK_BACK, 8); },  // at the start: no change
         [&] { key(VK_TAB, 9); }, [&] { type("x"); }, [&] { end(); }});
    std::vector<Msg> got;
    for (const Msg &m : recorder.of({WM_COMMAND}, dlg())) got.push_back(m);
    const WORD kSet = plat::controls::EN_SETFOCUS, kKill = plat::controls::EN_KILLFOCUS,
               kChange = plat::controls::EN_CHANGE;
    // The low word of lParam is the field's handle and the high word the notification. By the time
    // "set" goes in the limit is 1, yet text set from outside counts as a change and not as a
    // refusal. The Backspace adds no entry, and field 11 reports losing the focus before field 12
    // reports getting it.
    EXPECT_TRUE(same_messages(
        {
            {dlg(), WM_COMMAND, 11, MAKELONG(f11, kChange), How::Sent},     // "a"
            {dlg(), WM_COMMAND, 11, MAKELONG(f11, EN_MAXTEXT), How::Sent},  // "b" refused
            {dlg(), WM_COMMAND, 11, MAKELONG(f11, kChange), How::Sent},     // SetDlgItemText
            {dlg(), WM_COMMAND, 11, MAKELONG(f11, kKill), How::Sent},       // Tab away
            {dlg(), WM_COMMAND, 12, MAKELONG(f12, kSet), How::Sent},        // Tab in
            {dlg(), WM_COMMAND, 12, MAKELONG(f12, kChange), How::Sent},     // "x"
        },
        got));
}

// One character is refused in field 11 and two in field 12, which makes the three of each count
// below. Only the c gets into field 12, hence the single star.
TEST_F(EditField, ACharacterTheCodePageCannotHoldIsRefusedAloud) {
    // Field 12 is a password field: not even a star may show for the refused character.
    std::string plain, stars;
    int beeps = 0;
    run(920, 0,
        {[&] {
             type("ab");
             screen().key_outside_1252();
             key(VK_TAB, 9);
             type("c");
             screen().key_outside_1252();
             screen().key_outside_1252();
         },
         [&] {
             plain = text(11);
             stars = plat::controls::edit_display_text(item(12));
             beeps = screen().beeps();
             end();
         }});
    EXPECT_EQ(plain, "ab");
    EXPECT_EQ(stars, "*");
    EXPECT_EQ(beeps, 3) << "one warning sound for each refused character";
    int refused = 0, outside = 0;
    // A refusal sends two notifications, the general one for text not taken and one that gives the
    // reason. They are counted apart, so their order is not checked.
    for (const Msg &m : recorder.of({WM_COMMAND}, dlg())) {
        if (HIWORD(m.lParam) == EN_MAXTEXT) ++refused;
        if (HIWORD(m.lParam) == EN_OUTSIDE_1252) ++outside;
    }
    EXPECT_EQ(refused, 3) << "the parent hears of each refusal";
    EXPECT_EQ(outside, 3) << "and that each was a character the field could not hold";
}

TEST_F(EditField, AClickPlacesTheFocusAndTheCaret) {
    // Starts at a value other than 13, so the click has to be what brings the focus there.
    int focus = -2;
    std::pair<int, int> left, right;
    run(920, 0,
        {[&] { SetDlgItemText(dlg(), 13, "abcdef"); },
         [&] {
             RECT r;
             GetWindowRect(item(13), &r);
             // Three pixels inside the left edge, in front of the a, which must give position 0.
             screen().click(r.left + 3, (r.top + r.bottom) / 2);
         },
         [&] {
             focus = focus_id();
             left = selection(13);
             RECT r;
             GetWindowRect(item(13), &r);
             // Near the right edge, beyond the end of the short text: the caret goes behind the
             // last of the six characters.
             screen().click(r.right - 3, (r.top + r.bottom) / 2);
         },
         [&] {
             right = selection(13);
             end();
         }});
    EXPECT_EQ(focus, 13);
    EXPECT_EQ(left, std::make_pair(0, 0));
    EXPECT_EQ(right, std::make_pair(6, 6));
}

// Whatever keys arrive, a limited field never holds more than its limit, and only what was typed.
TEST_F(EditField, AStormOfKeysNeverPassesTheLimit) {
    // The fixed seed repeats the same storm on each run, so a failure can be reproduced.
    std::mt19937 rng(20240605);
    const WPARAM keys[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE,
                           VK_BACK, VK_SHIFT, 'A',     'Z',    '1'};
    bool ok = true;
    // The greatest size seen after any of the 40 rounds. A text that passed the limit and then
    // shrank in a later round would still show here.
    std::size_t longest = 0;
    std::vector<Step> steps{[&] { PostMessage(item(11), EM_LIMITTEXT, 20, 0); }};
    for (int round = 0; round < 40; ++round) {
        // The steps are only collected here and run at the end, so they capture the test's own
        // variables by reference, and the random numbers are drawn as each step runs.
        steps.push_back([&] {
            for (int i = 0; i < 50; ++i) {
                WPARAM vk = keys[rng() % std::size(keys)];
                // Shift goes down or up by itself and may stay down across rounds, so the arrows
                // also make selections.
                if (vk == VK_SHIFT) {
                    if (rng() % 2)
                        screen().key_down(VK_SHIFT);
                    else
                        screen().key_up(VK_SHIFT);
                } else if (vk == VK_BACK) {
                    key(VK_BACK, 8);
                } else if (vk == '1') {
                    // Tested before the letters, because '1' is 0x31 and lies below 'A'; in the
                    // last branch it would be sent without its character.
                    key(vk, '1');
                } else if (vk >= 'A') {
                    // Adding 0x20 makes the small letter: 'A' is 0x41 and 'a' is 0x61. The key
                    // stays the same and only the character differs.
                    key(vk, static_cast<char>(rng() % 2 ? vk : vk + 0x20));
                } else {
                    key(vk);
                }
            }
        });
        steps.push_back([&] {
            std::string t = text(11);
            longest = std::max(longest, t.size());
            for (char ch : t)
                if (!(ch == 'A' || ch == 'Z' || ch == 'a' || ch == 'z' || ch == '1')) ok = false;
            auto [a, b] = selection(11);
            // This field holds one byte a character, so the size in bytes is also the last
            // position the caret may take.
            if (a > static_cast<int>(t.size()) || b > static_cast<int>(t.size())) ok = false;
        });
    }
    // Finally fill it up for sure: it stops at the limit.
    steps.push_back([&] {
        // The storm may have left Shift down, so it is released before the plain typing.
        screen().key_up(VK_SHIFT);
        // Thirty are enough from any state: an empty field takes 20 and refuses 10, and a full one
        // with nothing selected refuses them all. Either way exactly 20 remain.
        type(std::string(30, 'z'));
    });
    std::size_t full = 0;
    steps.push_back([&] {
        full = text(11).size();
        end();
    });
    run(920, 0, steps);
    EXPECT_TRUE(ok);
    EXPECT_LE(longest, 20u);
    EXPECT_EQ(full, 20u);
}

}  // namespace
