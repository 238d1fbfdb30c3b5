// X key symbols as the program's keys: virtual-key codes, the code page 1252 character a key
// types, and window titles in code page 1252 as UTF-8 and Latin-1. No display needed.
#include <gtest/gtest.h>

#define XK_PUBLISHING
#define XK_CYRILLIC
#define XK_GREEK
#define XK_LATIN2
#include <X11/keysym.h>

#include "platform/backends/keys/keys.h"

using namespace plat::keys;

namespace {

TEST(Keymap, VirtualKeyCodes) {
    struct {
        KeySymValue base, typed;
        uint16_t vk;
    } cases[] = {
        {XK_a, XK_a, 'A'},
        {XK_a, XK_A, 'A'},
        {XK_z, XK_z, 'Z'},
        {XK_0, XK_0, '0'},
        {XK_1, XK_exclam, '1'},
        {XK_9, XK_parenleft, '9'},
        {XK_F1, XK_F1, 0x70},
        {XK_F10, XK_F10, 0x79},
        {XK_F12, XK_F12, 0x7B},
        {XK_Return, XK_Return, 0x0D},
        {XK_Escape, XK_Escape, 0x1B},
        {XK_Tab, XK_ISO_Left_Tab, 0x09},
        {XK_BackSpace, XK_BackSpace, 0x08},
        {XK_Delete, XK_Delete, 0x2E},
        {XK_Left, XK_Left, 0x25},
        {XK_Up, XK_Up, 0x26},
        {XK_Right, XK_Right, 0x27},
        {XK_Down, XK_Down, 0x28},
        {XK_Home, XK_Home, 0x24},
        {XK_End, XK_End, 0x23},
        {XK_Shift_L, XK_Shift_L, 0x10},
        {XK_Shift_R, XK_Shift_R, 0x10},
        {XK_Control_L, XK_Control_L, 0x11},
        {XK_Control_R, XK_Control_R, 0x11},
        {XK_Alt_L, XK_Alt_L, 0x12},
        {XK_Alt_R, XK_Alt_R, 0x12},
        {XK_space, XK_space, 0x20},
        {XK_minus, XK_underscore, 0xBD},
        // The keypad: digits with Num Lock, the arrows without it.
        {XK_KP_Home, XK_KP_7, 0x67},
        {XK_KP_Home, XK_KP_Home, 0x24},
        {XK_KP_Enter, XK_KP_Enter, 0x0D},
        // A key without a code of its own still is a key.
        {XK_adiaeresis, XK_adiaeresis, 0xFF},
    };
    for (auto &c : cases)
        EXPECT_EQ(vk_from_keysyms(c.base, c.typed), c.vk)
            << "keysyms 0x" << std::hex << c.base << "/0x" << c.typed << ": expected 0x" << c.vk;
}

TEST(Keymap, CharactersOfCodePage1252) {
    struct {
        KeySymValue typed;
        bool ctrl;
        uint8_t ch;
    } cases[] = {
        {XK_a, false, 'a'},
        {XK_A, false, 'A'},
        {XK_exclam, false, '!'},
        {XK_space, false, ' '},
        {XK_BackSpace, false, 8},
        {XK_Tab, false, 9},
        {XK_ISO_Left_Tab, false, 9},
        {XK_Return, false, 13},
        {XK_KP_Enter, false, 13},
        {XK_Escape, false, 27},
        {XK_Delete, false, 0},
        {XK_F1, false, 0},
        {XK_Left, false, 0},
        {XK_Shift_L, false, 0},
        {XK_KP_5, false, '5'},
        {XK_KP_Add, false, '+'},
        {XK_eacute, false, 0xE9},
        {XK_ssharp, false, 0xDF},
        {XK_EuroSign, false, 0x80},
        {0x10020AC, false, 0x80},
        {XK_OE, false, 0x8C},
        {XK_leftdoublequotemark, false, 0x93},
        {0x1000153, false, 0x9C},
        {0x1000416, false, 0},  // a Cyrillic letter: not in the code page
        {XK_a, true, 1},
        {XK_c, true, 3},
        {XK_Z, true, 26},
        {XK_bracketleft, true, 27},
        {XK_1, true, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(cp1252_from_keysym(c.typed, c.ctrl), c.ch)
            << "keysym 0x" << std::hex << c.typed << (c.ctrl ? " with Ctrl" : "") << ": expected 0x"
            << static_cast<int>(c.ch);
}

TEST(Keymap, KeysThatTypeCharactersTheCodePageCannotHold) {
    struct {
        KeySymValue typed;
        bool ctrl;
        bool outside;
    } cases[] = {
        {XK_Cyrillic_a, false, true},  // the older symbols of a Russian keyboard
        {XK_Cyrillic_ZHE, false, true},
        {XK_Greek_alpha, false, true},
        {XK_aogonek, false, true},     // Latin-2: not in code page 1252
        {0x1000416, false, true},      // the Unicode symbol of a Cyrillic letter
        {0x1004E2D, false, true},      // a Chinese character
        {XK_Cyrillic_a, true, false},  // with Ctrl it is a shortcut, not text
        {XK_a, false, false},
        {XK_eacute, false, false},
        {XK_EuroSign, false, false},
        {0x10000E9, false, false},  // U+00E9 is in the code page
        {0x1000153, false, false},
        {0x1000085, false, false},  // a C1 control character is no text
        {XK_Return, false, false},
        {XK_F1, false, false},
        {XK_Shift_L, false, false},
        {XK_KP_5, false, false},
        {0, false, false},
    };
    for (auto &c : cases)
        EXPECT_EQ(keysym_outside_1252(c.typed, c.ctrl), c.outside)
            << "keysym 0x" << std::hex << c.typed << (c.ctrl ? " with Ctrl" : "");
}

TEST(Keymap, CodePageRoundTripsThroughUnicode) {
    for (int c = 1; c < 256; ++c) {
        char32_t u = unicode_from_cp1252(static_cast<uint8_t>(c));
        EXPECT_EQ(cp1252_from_unicode(u), c) << "byte 0x" << std::hex << c;
    }
    EXPECT_EQ(unicode_from_cp1252(0x80), U'\u20AC');
    EXPECT_EQ(unicode_from_cp1252(0x9F), U'\u0178');
    EXPECT_EQ(unicode_from_cp1252(0xE9), U'\u00E9');
}

TEST(Keymap, TitlesAsUtf8AndLatin1) {
    struct {
        const char *cp1252, *utf8, *latin1;
    } cases[] = {
        {"Change Password", "Change Password", "Change Password"},
        {"Caf\xE9", "Caf\xC3\xA9", "Caf\xE9"},
        {"\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", "? ?x?"},
        {"", "", ""},
    };
    for (auto &c : cases) {
        EXPECT_EQ(utf8_from_cp1252(c.cp1252), c.utf8) << c.cp1252;
        EXPECT_EQ(latin1_from_cp1252(c.cp1252), c.latin1) << c.cp1252;
    }
}

}  // namespace
