// A password field that takes any character (EM_SETANYCHAR): characters beyond code page 1252
// come with their keys, the text is UTF-8, and caret, selection and stars count characters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// 12 is a password field that scrolls, 13 a password field that does not, 11 a plain one.
constexpr const char kTemplate[] = R"(
DIALOG 921 10 10 220 80
STYLE 0x80C800C0
CAPTION "Fields"
FONT 8 "MS Sans Serif"
CONTROL 12 EDIT "" 4 20 80 14 0x508100A0
CONTROL 13 EDIT "" 4 36 40 14 0x50810020
CONTROL 11 EDIT "" 4 4 200 12 0x50810080
CONTROL 1 BUTTON "OK" 150 60 40 14 0x50010001
END
)";

// Three bytes in UTF-8 but one character, so the caret moves by 1 over it while the text limit
// loses 3.
const std::string kHeart = "\xE2\x99\xA5";     // U+2665
const std::string kClef = "\xF0\x9D\x84\x9E";  // U+1D11E, four bytes

// The constructor registers dialog 921 before a test body can call run on it. The helpers reach
// the fields through dlg(), so the tests call them from the steps of run, while the dialog is up.
class AnyCharField : public DialogTest {
  public:
    AnyCharField() { plat::resource::add_test_dialogs(kTemplate); }

    std::string text(int id) const {
        char buf[256];
        // Filled with '#' rather than zeros, so that the terminator has to come from
        // GetDlgItemText; a zeroed buffer would hide a missing one.
        std::memset(buf, '#', sizeof buf);
        GetDlgItemText(dlg(), static_cast<int16_t>(id), buf, sizeof buf);
        return buf;
    }
    // A key that types a character beyond code page 1252.
    void wide(char32_t u) {
        plat::Event e;
        e.kind = plat::EventKind::KeyDown;
        // The key goes to the window that has the focus at this moment, so a test that wants
        // another field moves the focus in an earlier step.
        e.window = screen().focused();
        e.vk = 0xFF;
        e.outside_1252 = true;
        e.wide = u;
        screen().inject(e);
        screen().key_up(0xFF);
    }
    std::pair<int, int> selection(int id) const {
        // Both ends come packed in one result, the start in the low word and the end in the high
        // word. Equal ends mean a bare caret with nothing selected.
        LRESULT s =
            SendDlgItemMessage(dlg(), static_cast<int16_t>(id), plat::controls::EM_GETSEL, 0, 0);
        return {LOWORD(s), HIWORD(s)};
    }
};

// Each case opens the dialog afresh. No step sets the focus, so the keys rely on it starting in
// field 12, which stands first in the template.
TEST_F(AnyCharField, EditsCharactersNotBytes) {
    struct Case {
        const char *what;
        std::function<void(AnyCharField &)> keys;
        std::string text;
        int caret;
        size_t chars;
    };
    // The first row is 1 + 3 + 4 + 2 = 10 bytes of text but four characters, hence caret 4 and
    // four stars. In the third, one Left crosses all four bytes of the clef to position 0, and the
    // letter typed there leaves the caret at 1. In the last, a control code, a surrogate, a value
    // above 0x10FFFF and zero each leave the field empty.
    const Case cases[] = {
        {"a heart, a clef and code page 1252's e acute",
         [](AnyCharField &t) { t.type("a"), t.wide(0x2665), t.wide(0x1D11E), t.type("\xE9"); },
         "a" + kHeart + kClef + "\xC3\xA9", 4, 4},
        {"Backspace takes the whole heart",
         [](AnyCharField &t) { t.type("a"), t.wide(0x2665), t.key(VK_BACK, 8); }, "a", 1, 1},
        {"Left over the clef, then a letter before it",
         [](AnyCharField &t) { t.wide(0x1D11E), t.key(VK_LEFT), t.type("b"); }, "b" + kClef, 1, 2},
        {"Delete takes the character after the caret",
         [](AnyCharField &t) { t.wide(0x2665), t.type("z"), t.key(VK_HOME), t.key(VK_DELETE); },
         "z", 0, 1},
        {"the euro sign of code page 1252 becomes U+20AC", [](AnyCharField &t) { t.type("\x80"); },
         "\xE2\x82\xAC", 1, 1},
        {"no control character, surrogate or value past Unicode",
         [](AnyCharField &t) { t.wide(0x85), t.wide(0xD800), t.wide(0x110000), t.wide(0); }, "", 0,
         0},
    };
    for (const Case &c : cases) {
        std::string got;
        std::pair<int, int> sel;
        std::string stars;
        // The field is switched before a key arrives, and everything is read before end() closes
        // the dialog.
        run(921, 0,
            {[&] { SendMessage(item(12), EM_SETANYCHAR, 1, 0); }, [&] { c.keys(*this); },
             [&] {
                 got = text(12);
                 sel = selection(12);
                 stars = plat::controls::edit_display_text(item(12));
                 end();
             }});
        EXPECT_EQ(got, c.text) << c.what;
        EXPECT_EQ(sel, std::make_pair(c.caret, c.caret)) << c.what;
        EXPECT_EQ(stars, std::string(c.chars, '*')) << c.what << ": one star a character";
    }
}

TEST_F(AnyCharField, TheLimitCountsBytesAndOnlyPasswordFieldsTakeAnyCharacter) {
    // Both start at -1, which is neither expected answer, so a step that did not run cannot pass
    // for a 0 or a 1.
    LRESULT plain = -1, password = -1;
    std::string limited, refused_plain;
    int beeps = 0;
    run(921, 0,
        {[&] {
             plain = SendMessage(item(11), EM_SETANYCHAR, 1, 0);
             password = SendMessage(item(12), EM_SETANYCHAR, 1, 0);
             SendMessage(item(12), EM_LIMITTEXT, 7, 0);
         },
         [&] {
             // 3 + 3 bytes fit in 7, the third heart does not, a letter does.
             wide(0x2665), wide(0x2665), wide(0x2665), type("x");
         },
         [&] {
             limited = text(12);
             // Read before the focus moves on, so the heart typed into field 11 in the next step
             // cannot add to this count.
             beeps = screen().beeps();
             SetFocus(item(11));
         },
         [&] { wide(0x2665); },
         [&] {
             refused_plain = text(11);
             end();
         }});
    EXPECT_EQ(plain, 0) << "a field that shows its text draws code page 1252 only";
    EXPECT_EQ(password, 1);
    EXPECT_EQ(limited, kHeart + kHeart + "x");
    EXPECT_EQ(beeps, 1) << "the heart past the limit is refused aloud";
    EXPECT_EQ(refused_plain, "");
}

// The order matters: the bytes E9 80 go in as code page 1252 text, and the message that follows
// converts them. Two bytes become five, C3 A9 for the e acute and E2 82 AC for the euro sign.
TEST_F(AnyCharField, TextAlreadyThereIsTakenOverAsUtf8) {
    std::string got;
    run(921, 0,
        {[&] {
             SetDlgItemText(dlg(), 13, "\xE9\x80");
             SendMessage(item(13), EM_SETANYCHAR, 1, 0);
         },
         [&] {
             got = text(13);
             end();
         }});
    EXPECT_EQ(got, "\xC3\xA9\xE2\x82\xAC");
}

// Random editing never cuts a character in two: the text stays whole UTF-8 of the characters
// typed, within its limit, with one star a character and the selection inside the text.
TEST_F(AnyCharField, RandomEditingKeepsWholeCharacters) {
    // A fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 rng(20270103);
    // These cover each UTF-8 length: one byte, two, three, four, and a second one of three.
    const char32_t typed[] = {U'a', 0xE9, 0x2665, 0x1D11E, 0x6101};
    const WPARAM keys[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE, VK_BACK, VK_SHIFT};
    std::vector<std::string> faults;
    std::size_t longest = 0;
    // Walks the text from byte 0, matching one typed character at a time. The five encodings
    // differ in their first byte, so at most one can match, and a character cut in two matches
    // none.
    auto check = [&] {
        std::string t = text(12);
        longest = std::max(longest, t.size());
        std::size_t chars = 0;
        for (std::size_t i = 0; i < t.size(); ++chars) {
            std::string one;
            for (char32_t u : typed) {
                std::string probe = u == U'a'      ? "a"
                                    : u == 0xE9    ? "\xC3\xA9"
                                    : u == 0x2665  ? kHeart
                                    : u == 0x1D11E ? kClef
                                                   : "\xE6\x84\x81";
                if (t.compare(i, probe.size(), probe) == 0) one = probe;
            }
            if (one.empty()) {
                faults.push_back("not a typed character at byte " + std::to_string(i) + ": " + t);
                // With no match there is no length to advance by, so going on would loop here for
                // ever.
                return;
            }
            i += one.size();
        }
        if (t.size() > 40) faults.push_back("past the limit: " + t);
        if (plat::controls::edit_display_text(item(12)) != std::string(chars, '*'))
            faults.push_back("stars other than characters: " + t);
        auto [a, b] = selection(12);
        // The ends count characters and are held against chars, not bytes: after one heart the
        // caret may be at 1, though the text is 3 bytes long. An end equal to chars is the caret
        // behind the last character.
        if (a > b || static_cast<std::size_t>(b) > chars) faults.push_back("selection outside");
    };
    std::vector<Step> steps{[&] {
        SendMessage(item(12), EM_SETANYCHAR, 1, 0);
        SendMessage(item(12), EM_LIMITTEXT, 40, 0);
    }};
    for (int round = 0; round < 40; ++round) {
        steps.push_back([&] {
            for (int i = 0; i < 30; ++i) {
                if (rng() % 2) {
                    char32_t u = typed[rng() % std::size(typed)];
                    // Values below 0x100, here the a and the e acute, have the same number in code
                    // page 1252 and are typed as a single byte; the rest need wide().
                    if (u < 0x100)
                        type(std::string(1, static_cast<char>(u)));
                    else
                        wide(u);
                    continue;
                }
                WPARAM vk = keys[rng() % std::size(keys)];
                // Shift is pressed or released by itself and can stay down over the following keys
                // and rounds, so that arrows also build selections for later keys to replace or
                // delete.
                if (vk == VK_SHIFT)
                    rng() % 2 ? screen().key_down(VK_SHIFT) : screen().key_up(VK_SHIFT);
                else
                    key(vk, vk == VK_BACK ? 8 : 0);
            }
        });
        steps.push_back([&] { check(); });
    }
    steps.push_back([&] { end(); });
    run(921, 0, steps);
    // The message is built only when the check fails, so faults[0] is not read from an empty list.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];
    EXPECT_GT(longest, 30u) << "the random keys should fill the field now and then";
}

}  // namespace
