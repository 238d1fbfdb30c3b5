// What the X11 backend makes of the text an input method commits: code page 1252 where it holds
// the character, the mark of a character it cannot hold where it does not, one event for each
// further character. Pure functions: no display needed.
#include <gtest/gtest.h>

#include "platform/backends/keys/keys.h"

namespace {

using plat::Event;

TEST(X11InputMethod, CommittedTextBecomesCodePage1252OrTheMarkOfACharacterItCannotHold) {
    struct Case {
        const char *what;
        std::u32string text;
        uint8_t keysym_ch;  // what the key symbol alone gave
        bool ctrl;
        uint8_t ch;
        bool outside;
    } cases[] = {
        {"e with acute", U"\u00E9", 0, false, 0xE9, false},
        {"the euro sign, at 0x80", U"\u20AC", 0, false, 0x80, false},
        {"c with acute: not in the code page", U"\u0107", 0, false, 0, true},
        {"a Cyrillic letter", U"\u0436", 0, false, 0, true},
        {"the key symbol's character is kept", U"x", 'y', false, 'y', false},
        {"with Ctrl the key decides", U"\u00E9", 0, true, 0, false},
        {"a control character types nothing of its own", U"\x7F", 0, false, 0, false},
        {"nothing committed", U"", 0, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Event e;
        e.kind = plat::EventKind::KeyDown;
        e.vk = 0x45;
        e.ch = c.keysym_ch;
        e.ctrl = c.ctrl;
        auto more = plat::keys::apply_typed_text(e, c.text);
        EXPECT_EQ(e.ch, c.ch);
        EXPECT_EQ(e.outside_1252, c.outside);
        EXPECT_TRUE(more.empty());
    }
}

TEST(X11InputMethod, SeveralCommittedCharactersComeAsOneKeyEachAfterTheFirst) {
    Event e;
    e.kind = plat::EventKind::KeyDown;
    e.vk = 0x45;
    auto more = plat::keys::apply_typed_text(e, U"\u00E9\u0107a");
    EXPECT_EQ(e.ch, 0xE9);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].ch, 0);
    EXPECT_TRUE(more[0].outside_1252);
    EXPECT_EQ(more[1].ch, 'a');
    for (const Event &m : more) {
        EXPECT_EQ(m.kind, plat::EventKind::KeyDown);
        EXPECT_EQ(m.vk, 0xFF) << "no key of its own";
    }
}

TEST(X11InputMethod, DeadKeysAndComposeStartSequences) {
    EXPECT_TRUE(plat::keys::starts_sequence(0xFE51));  // dead_acute
    EXPECT_TRUE(plat::keys::starts_sequence(0xFF20));  // Multi_key
    EXPECT_FALSE(plat::keys::starts_sequence('e'));
    EXPECT_FALSE(plat::keys::starts_sequence(0xFF0D));  // Return
}

}  // namespace
