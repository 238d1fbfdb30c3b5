// The text helpers: the fixed upper-case mapping of code page 1252, case-blind comparison,
// length and copy, the small formatter and MulDiv.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/profile/profile.h"

namespace {

// The mapping as ranges: bytes first..last become byte - first + to. Every byte not listed maps
// to itself.
struct UpperRange {
    int first, last, to;
};
constexpr UpperRange kUpperRanges[] = {
    {0x61, 0x7A, 0x41},  // a-z
    {0xE0, 0xF6, 0xC0},  // a-grave .. o-diaeresis
    {0xF8, 0xFE, 0xD8},  // o-slash .. thorn (0xF7, the division sign, is left out)
    {0x9A, 0x9A, 0x8A},  // s-caron
    {0x9C, 0x9C, 0x8C},  // oe
    {0x9E, 0x9E, 0x8E},  // z-caron
    {0xFF, 0xFF, 0x9F},  // y-diaeresis
};

int expected_upper(int c) {
    for (const auto &r : kUpperRanges)
        if (c >= r.first && c <= r.last) return c - r.first + r.to;
    return c;
}

TEST(AnsiUpper, MapsEveryByteByTheFixedTable) {
    char s[256];
    for (int c = 1; c < 256; ++c) s[c - 1] = static_cast<char>(c);
    s[255] = '\0';
    EXPECT_EQ(AnsiUpper(s), s);
    EXPECT_EQ(std::strlen(s), 255u);
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(static_cast<uint8_t>(s[c - 1]), expected_upper(c))
            << "byte 0x" << std::hex << c << ": expected 0x" << expected_upper(c) << ", got 0x"
            << int(static_cast<uint8_t>(s[c - 1]));
}

TEST(AnsiUpper, KeepsTheBytesWithoutAnUpperCaseInTheCodePage) {
    // micro sign, sharp s, division sign, and upper-case letters that are already upper case
    char s[] =
        "\xB5\xDF\xF7\x8A\x9F\xC0\xDE"
        "AZ09";
    AnsiUpper(s);
    EXPECT_STREQ(s,
                 "\xB5\xDF\xF7\x8A\x9F\xC0\xDE"
                 "AZ09");
}

struct CompareCase {
    const char *a, *b;
    int sign;
};

TEST(Lstrcmpi, ComparesWithoutRegardToCase) {
    const CompareCase cases[] = {
        {"abc", "ABC", 0},
        {"/s", "/S", 0},
        {"ScreenSaver.Sweetsav", "SCREENSAVER.sweetsav", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"a", "", 1},
        {"", "a", -1},
        {"ab", "abc", -1},
        {"\xE9t\xE9", "\xC9T\xC9", 0},  // e-acute against E-acute
        {"\xFF", "\x9F", 0},            // y-diaeresis against its upper case
        {"\x9A\x9C\x9E", "\x8A\x8C\x8E", 0},
        {"\xF7", "\xD7", 1},  // division sign is no letter: 0xF7 against 0xD7
        {"\xDF", "\xFF", 1},  // sharp s stays 0xDF, y-diaeresis becomes 0x9F
        {"\xE0", "a", 1},     // bytes compare as unsigned: 0xC0 against 0x41
        {"[", "a", 1},        // upper-case forms compare: 0x5B against 0x41
    };
    for (const auto &c : cases) {
        int got = lstrcmpi(c.a, c.b);
        int sign = (got > 0) - (got < 0);
        EXPECT_EQ(sign, c.sign) << "lstrcmpi(\"" << c.a << "\", \"" << c.b << "\") = " << got;
    }
}

TEST(Lstrlen, CountsBytesWithoutTheTerminator) {
    EXPECT_EQ(lstrlen(""), 0);
    EXPECT_EQ(lstrlen("abc"), 3);
    EXPECT_EQ(lstrlen("\xFF\x01"), 2);
    EXPECT_EQ(lstrlen(nullptr), 0);
}

TEST(Lstrcpy, CopiesWithTheTerminatorAndNothingMore) {
    char buf[8];
    std::memset(buf, 0x7F, sizeof buf);
    EXPECT_EQ(lstrcpy(buf, "BE ME"), buf);
    EXPECT_STREQ(buf, "BE ME");
    EXPECT_EQ(buf[6], 0x7F);
}

struct FormatCase {
    const char *fmt;
    int arg;
    const char *expected;
};

TEST(Wsprintf, FormatsSixteenBitNumbers) {
    const FormatCase cases[] = {
        {"%u", 0, "0"},           {"%u", 50, "50"},       {"%u", 65535, "65535"},
        {"%u", -1, "65535"},    // the 16-bit value -1 is stored as "65535"
        {"%u", 70000, "4464"},  // only the low 16 bits count: 70000 - 65536
        {"%d", -1, "-1"},         {"%d", 65535, "-1"},    {"%d", 32768, "-32768"},
        {"%d", -32768, "-32768"}, {"%d", 32767, "32767"}, {"a%ub", 5, "a5b"},
        {"%u%%", 7, "7%"},        {"%x%u", 7, "%x7"},  // unknown conversions are text and take no argument
        {"%u%", 7, "7%"},
    };
    for (const auto &c : cases) {
        char buf[40];
        std::memset(buf, 0x7F, sizeof buf);
        int n = wsprintf(buf, c.fmt, c.arg);
        EXPECT_STREQ(buf, c.expected) << "format \"" << c.fmt << "\" with " << c.arg;
        EXPECT_EQ(n, int(std::strlen(c.expected))) << "format \"" << c.fmt << "\"";
        EXPECT_EQ(buf[std::strlen(c.expected) + 1], 0x7F) << "wrote past the terminator";
    }
}

TEST(Wsprintf, TakesSixteenBitArgumentsAsTheProgramPassesThem) {
    char buf[40];
    int16_t i = -1;
    wsprintf(buf, "%u", i);
    EXPECT_STREQ(buf, "65535");
    uint16_t w = 65535;
    wsprintf(buf, "%d", w);
    EXPECT_STREQ(buf, "-1");
}

TEST(Wsprintf, FormatsStringsAndPercentSigns) {
    char buf[40];
    EXPECT_EQ(wsprintf(buf, "%s-%s", "ab", "cd"), 5);
    EXPECT_STREQ(buf, "ab-cd");
    EXPECT_EQ(wsprintf(buf, "%d%%%s", 7, "x"), 3);
    EXPECT_STREQ(buf, "7%x");
    EXPECT_EQ(wsprintf(buf, "100%%"), 4);
    EXPECT_STREQ(buf, "100%");
}

TEST(Wsprintf, WritesAtMost1024BytesWithTheTerminator) {
    std::string big(2000, 'x');
    std::string buf(1100, '\x7F');
    EXPECT_EQ(wsprintf(buf.data(), "%s", big.c_str()), 1023);
    EXPECT_EQ(std::strlen(buf.c_str()), 1023u);
    EXPECT_EQ(buf[1024], '\x7F');
}

struct MulDivCase {
    int16_t a, b, c, expected;
};

TEST(MulDiv, RoundsToNearestWithA32BitProduct) {
    const MulDivCase
        cases[] =
            {
                {9, 96, 72, 12},                           // 9 points at 96 pixels per inch
                {9, 120, 72, 15},       {9, 100, 72, 13},  // 12.5 rounds away from zero
                {-9, 100, 72, -13},     {9, -100, 72, -13},
                {9, 100, -72, -13},     {-9, -100, 72, 13},
                {7, 1, 2, 4},                          // 3.5
                {-7, 1, 2, -4},         {5, 1, 3, 2},  // 1.67
                {4, 1, 3, 1},                          // 1.33
                {-4, 1, 3, -1},         {0, 5, 3, 0},
                {32767, 2, 2, 32767},                   // the product 65534 needs more than 16 bits
                {300, 300, 10, 9000},                   // the product 90000 as well
                {-32768, 1, 1, -32768}, {1, 1, 0, -1},  // division by zero
                {32767, 32767, 1, -1},                  // a result beyond 16 bits
            };
    for (const auto &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected)
            << "MulDiv(" << c.a << ", " << c.b << ", " << c.c << ")";
}

}  // namespace
