// Code page 1252 beside Unicode, and the strict UTF-8 decoder and encoder: tables of bytes and
// characters as the code page and the UTF-8 standard give them.
#include <gtest/gtest.h>

#include <string>

#include "lockcore/cp1252.h"

namespace {

using namespace std::string_literals;
using lockcore::cp1252::from_unicode;
using lockcore::cp1252::to_unicode;

TEST(LockcoreCp1252, TheBytes0x80To0x9FAreTheCodePagesCharactersOrTheirControls) {
    const struct {
        uint8_t byte;
        char32_t u;
    } rows[] = {
        {0x80, 0x20AC},  // euro sign
        {0x81, 0x0081},  // unassigned: the control character of its number
        {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
        {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
        {0x8C, 0x0152},
        {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090},  // 8D, 8F, 90 unassigned
        {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
        {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161},
        {0x9B, 0x203A}, {0x9C, 0x0153},
        {0x9D, 0x009D},  // unassigned
        {0x9E, 0x017E}, {0x9F, 0x0178},
        // Below and above, the code page is Latin-1.
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
        {0xFF, 0x00FF},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(to_unicode(r.byte), r.u) << "byte " << int(r.byte);
        EXPECT_EQ(from_unicode(r.u), r.byte) << "U+" << std::hex << uint32_t(r.u);
    }
    // Every byte has a character and comes back from it.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(from_unicode(to_unicode(uint8_t(b))), b) << b;
}

TEST(LockcoreCp1252, CharactersTheCodePageLacksHaveNoByte) {
    // U+0080 and U+0085 are C1 controls whose numbers the code page gives to the euro sign and
    // the ellipsis; the others lie beyond it.
    for (char32_t u : {0x80, 0x85, 0x9F, 0x100, 0x2665, 0xFFFD, 0x1F496, 0x10FFFF, 0x110000})
        EXPECT_EQ(from_unicode(u), 0) << "U+" << std::hex << uint32_t(u);
}

struct DecodeCase {
    std::string bytes;
    std::size_t length;  // 0: no UTF-8 at the start
    char32_t u;
};

TEST(LockcoreUtf8, DecodesStrictly) {
    const DecodeCase cases[] = {
        {"A", 1, 0x41},
        {"\0"s, 1, 0},
        {"\x7F", 1, 0x7F},
        {"\xC2\x80", 2, 0x80},
        {"\xC3\xA9", 2, 0xE9},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xED\x9F\xBF", 3, 0xD7FF},   // just below the surrogates
        {"\xEE\x80\x80", 3, 0xE000},   // just above them
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF0\x9F\x92\x96", 4, 0x1F496},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC3\xA9 and more", 2, 0xE9},  // only the first sequence
        // Overlong forms.
        {"\xC0\x80", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"\xE0\x80\x80", 0, 0},
        {"\xE0\x9F\xBF", 0, 0},
        {"\xF0\x80\x80\x80", 0, 0},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        // Surrogates.
        {"\xED\xA0\x80", 0, 0},
        {"\xED\xBF\xBF", 0, 0},
        // Above U+10FFFF.
        {"\xF4\x90\x80\x80", 0, 0},
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xF8\x88\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        // Cut short.
        {"\xC3", 0, 0},
        {"\xE2\x82", 0, 0},
        {"\xF0\x9F\x92", 0, 0},
        // A continuation byte where none belongs, or another byte where one must be.
        {"\x80", 0, 0},
        {"\xBF", 0, 0},
        {"\xC3\x41", 0, 0},
        {"\xE2\x28\xA1", 0, 0},
        {"\xE2\x82\xC3\xA9", 0, 0},
        {"\xF0\x9F\x92\x41", 0, 0},
    };
    for (const auto &c : cases) {
        std::string hex;
        for (char b : c.bytes) hex += " " + std::to_string(uint8_t(b));
        char32_t u = 0xDEAD;  // a sentinel: a failed decode leaves it
        EXPECT_EQ(lockcore::utf8_decode(c.bytes, 0, u), c.length) << hex;
        EXPECT_EQ(u, c.length ? c.u : 0xDEAD) << hex;
        if (c.length == 0 || c.length == c.bytes.size()) {
            EXPECT_EQ(lockcore::utf8_valid(c.bytes), c.length != 0) << hex;
        }
    }
}

TEST(LockcoreUtf8, DecodesAtAnOffsetAndNotPastTheEnd) {
    const std::string text = "x\xC3\xA9\xE2\x82";
    char32_t u = 0;
    EXPECT_EQ(lockcore::utf8_decode(text, 1, u), 2u);
    EXPECT_EQ(u, 0xE9u);
    EXPECT_EQ(lockcore::utf8_decode(text, 3, u), 0u) << "cut short by the end of the text";
    EXPECT_EQ(lockcore::utf8_decode(text, text.size(), u), 0u);
    EXPECT_EQ(lockcore::utf8_decode(std::string_view(text).substr(0, 2), 1, u), 0u)
        << "the view's end counts, not the string's";
}

TEST(LockcoreUtf8, EncodesEveryCharacterAndReplacesWhatHasNoForm) {
    const struct {
        char32_t u;
        std::string bytes;
    } rows[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},    // a surrogate: U+FFFD
        {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode: U+FFFD
    };
    for (const auto &r : rows) {
        std::string out = "<";
        lockcore::utf8_append(out, r.u);
        EXPECT_EQ(out, "<" + r.bytes) << "U+" << std::hex << uint32_t(r.u);
    }
    // Every scalar value comes back from its form.
    for (char32_t u = 0; u <= 0x10FFFF; u += (u < 0x10000 ? 1 : 97)) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        std::string out;
        lockcore::utf8_append(out, u);
        char32_t back = 0;
        ASSERT_EQ(lockcore::utf8_decode(out, 0, back), out.size()) << uint32_t(u);
        ASSERT_EQ(back, u);
    }
}

TEST(LockcoreCp1252, TextGoesToUtf8AndBack) {
    const struct {
        std::string cp1252, utf8;
    } rows[] = {
        {"plain", "plain"},
        {"Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"\x80" "5", "\xE2\x82\xAC" "5"},
        {"\xC3\xA9", "\xC3\x83\xC2\xA9"},  // A tilde and the copyright sign, not e acute
        {"\x81\x9D", "\xC2\x81\xC2\x9D"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(lockcore::cp1252::to_utf8(r.cp1252), r.utf8);
        EXPECT_EQ(lockcore::cp1252::from_utf8(r.utf8), r.cp1252);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    EXPECT_EQ(lockcore::cp1252::from_utf8(lockcore::cp1252::to_utf8(all)), all);
    EXPECT_EQ(lockcore::cp1252::from_utf8("I \xE2\x99\xA5 U"), "I ? U");
    EXPECT_EQ(lockcore::cp1252::from_utf8("I \xE2\x99\xA5 U", '#'), "I # U");
}

}  // namespace
