// The password scrambler: stored forms worked out by hand, the guarded step against the accepted
// set, and the properties every stored form has (length, no zero byte, blind to letter case).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "password/password.h"

namespace {

// The accepted set as a table of ranges, written out independently of the code under test.
bool Accepted(int b) {
    struct Range {
        int lo, hi;
    } ranges[] = {{0x21, 0x3C}, {0x3E, 0x5A}, {0x5C, 0x5C},
                  {0x5E, 0x7E}, {0x91, 0x92}, {0xA0, 0xFF}};
    for (const Range &r : ranges)
        if (b >= r.lo && b <= r.hi) return true;
    return false;
}

std::string Convert(std::string s) {
    ConvertString(s.data());
    return s;
}

std::string Hex(const std::string &s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

TEST(Scrambler, TheChainStartByteIsTheDocumentedOne) {
    // Every stored form in every control.ini was made with this value.
    static_assert(CHAIN_START_BYTE == 0x6B, "stored passwords depend on the chain start byte");
}

TEST(Scrambler, TheGuardedStepKeepsOnlyResultsInTheAcceptedSet) {
    int accepted = 0;
    for (int b = 0; b < 256; ++b) accepted += Accepted(b);
    EXPECT_EQ(accepted, 189);

    for (int b = 0; b < 256; ++b) {
        for (int v = 0; v < 256; ++v) {
            BYTE c = (BYTE)b;
            int16_t changed = TwiddleBits(&c, (int16_t)v);
            int t = b ^ v;
            if (Accepted(t)) {
                ASSERT_EQ(changed, 1) << "byte " << b << " value " << v;
                ASSERT_EQ(c, t) << "byte " << b << " value " << v;
            } else {
                ASSERT_EQ(changed, 0) << "byte " << b << " value " << v;
                ASSERT_EQ(c, b) << "a refused step leaves the byte: byte " << b << " value " << v;
            }
        }
    }
}

TEST(Scrambler, OnlyTheLow8BitsOfTheValueTakePart) {
    struct Case {
        int16_t v;
        BYTE expected;
    } cases[] = {
        {0x0102, 0x43},           // 0x41 ^ 0x02
        {(int16_t)0xFF03, 0x42},  // 0x41 ^ 0x03, from a negative value
        {0x0100, 0x41},           // low byte 0: XOR with nothing, 0x41 is accepted
        {-1, 0xBE},               // 0x41 ^ 0xFF
    };
    for (const Case &c : cases) {
        BYTE b = 0x41;
        EXPECT_EQ(TwiddleBits(&b, c.v), 1) << "value " << c.v;
        EXPECT_EQ(b, c.expected) << "value " << c.v;
    }
}

// Worked out by hand, step by step, with T(c, v) the guarded step and K = 0x6B.
//
// "AB" (L = 2), first pass, positions 0 then 1:
//   0: 'A' 0x41; T(0x41, L=2) = 0x43 (accepted); T(0x43, K) = 0x43^0x6B = 0x28 (accepted) -> 0x28
//   1: 'B' 0x42; T(0x42, 2) = 0x40; T(0x40, i=1) = 0x41; T(0x41, n=0x28) = 0x69 -> 0x69
// second pass, positions 1 then 0:
//   1: 0x69; T(0x69, 2) = 0x6B; T(0x6B, K) = 0x00 refused, stays 0x6B -> 0x6B 'k'
//   0: 0x28; T(0x28, 2) = 0x2A; T(0x2A, i=0) = 0x2A; T(0x2A, n=0x6B) = 0x41 -> 0x41 'A'
// stored form "Ak".
//
// "ABC" (L = 3), first pass:
//   0: 0x41 ^3 = 0x42; ^K = 0x29                                  -> 0x29
//   1: 0x42 ^3 = 0x41; ^1 = 0x40; ^0x29 = 0x69                    -> 0x69
//   2: 0x43 ^3 = 0x40; ^2 = 0x42; ^0x69 = 0x2B                    -> 0x2B
// second pass:
//   2: 0x2B ^3 = 0x28; ^K = 0x43                                  -> 0x43
//   1: 0x69 ^3 = 0x6A; ^1 = 0x6B; ^0x43 = 0x28                    -> 0x28
//   0: 0x29 ^3 = 0x2A; ^0 = 0x2A; ^0x28 = 0x02 refused            -> 0x2A
// stored form "*(C".
//
// "ABD" differs from "ABC" in its last character only, first pass:
//   0: 0x29 and 1: 0x69 as for "ABC"
//   2: 0x44 ^3 = 0x47; ^2 = 0x45; ^0x69 = 0x2C                    -> 0x2C
// second pass:
//   2: 0x2C ^3 = 0x2F; ^K = 0x44                                  -> 0x44
//   1: 0x69 ^3 = 0x6A; ^1 = 0x6B; ^0x44 = 0x2F                    -> 0x2F
//   0: 0x29 ^3 = 0x2A; ^0 = 0x2A; ^0x2F = 0x05 refused            -> 0x2A
// stored form "*/D".
//
// "pw1" upper-cased "PW1" 0x50 0x57 0x31 (L = 3), first pass:
//   0: 0x50 ^3 = 0x53; ^K = 0x38                                  -> 0x38
//   1: 0x57 ^3 = 0x54; ^1 = 0x55; ^0x38 = 0x6D                    -> 0x6D
//   2: 0x31 ^3 = 0x32; ^2 = 0x30; ^0x6D = 0x5D ']' refused        -> 0x30
// second pass:
//   2: 0x30 ^3 = 0x33; ^K = 0x58                                  -> 0x58
//   1: 0x6D ^3 = 0x6E; ^1 = 0x6F; ^0x58 = 0x37                    -> 0x37
//   0: 0x38 ^3 = 0x3B; ^0 = 0x3B; ^0x37 = 0x0C refused            -> 0x3B
// stored form ";7X".
//
// One character (L = 1) takes the first pass only: T(T(c, 1), K).
//   "A"  0x41: ^1 = 0x40; ^K = 0x2B                      -> "+"
//   "J"  0x4A: ^1 = 0x4B; ^K = 0x20 blank, refused       -> "K"
//   "\\" 0x5C: ^1 = 0x5D refused; ^K = 0x37              -> "7"
//   0x14:      ^1 = 0x15 refused; ^K = 0x7F refused      -> 0x14 (outside the set, kept)
//   0xE9 e-acute, upper-cased to 0xC9: ^1 = 0xC8; ^K = 0xA3 -> 0xA3
TEST(Scrambler, StoredFormsWorkedOutByHand) {
    struct Case {
        const char *password, *stored;
    } cases[] = {
        {"", ""},       {"A", "+"},       {"a", "+"},       {"J", "K"},       {"j", "K"},
        {"\\", "7"},    {"\x14", "\x14"}, {"\xE9", "\xA3"}, {"\xC9", "\xA3"}, {"AB", "Ak"},
        {"ab", "Ak"},   {"aB", "Ak"},     {"ABC", "*(C"},   {"abc", "*(C"},   {"ABD", "*/D"},
        {"pw1", ";7X"}, {"PW1", ";7X"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Hex(Convert(c.password)), Hex(c.stored)) << "password \"" << c.password << "\"";
}

TEST(Scrambler, EncryptAloneDoesNotUpperCase) {
    // 'a' 0x61: ^1 = 0x60; ^K = 0x0B refused -> 0x60, unlike "A" -> "+".
    char s[] = "a";
    Encrypt(s);
    EXPECT_EQ(Hex(s), Hex("\x60"));
}

TEST(Scrambler, TheTerminatorAndWhatFollowsItAreLeftAlone) {
    char buf[8] = {'A', 'B', 0, '#', '#', '#', '#', 0};
    ConvertString(buf);
    EXPECT_EQ(Hex(std::string(buf, 2)), Hex("Ak"));
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(std::string(buf + 3, 4), "####");
}

// Every byte either was never changed (it is the password's own, upper-cased) or is accepted.
void ExpectStoredFormOf(const std::string &upper, const std::string &stored) {
    ASSERT_EQ(stored.size(), upper.size()) << Hex(upper);
    for (size_t i = 0; i < stored.size(); ++i) {
        unsigned char b = stored[i];
        ASSERT_NE(b, 0) << "zero byte at " << i << " of the stored form of " << Hex(upper);
        if (!Accepted(b)) {
            ASSERT_EQ(b, (unsigned char)upper[i])
                << "byte " << i << " was changed to a value outside the set: " << Hex(upper);
        }
    }
}

TEST(Scrambler, EverySingleByteKeepsItsLengthAndNeverBecomesZero) {
    for (int b = 1; b < 256; ++b) {
        std::string s(1, (char)b);
        std::string upper = s;
        AnsiUpper(upper.data());
        ExpectStoredFormOf(upper, Convert(s));
    }
}

TEST(Scrambler, RandomPasswordsKeepTheirLengthAndLandInTheSet) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> len(1, 20), byte(1, 255);
    for (int n = 0; n < 20000; ++n) {
        std::string s(len(gen), ' ');
        for (char &c : s) c = (char)byte(gen);
        std::string upper = s;
        AnsiUpper(upper.data());
        std::string stored = Convert(s);
        ExpectStoredFormOf(upper, stored);
        ASSERT_EQ(Convert(s), stored) << "the same password always gives the same stored form";
    }
}

TEST(Scrambler, LowerAndUpperCaseGiveTheSameStoredForm) {
    // Pairs of the code page's lower and upper case letters.
    std::string lower, upper;
    for (int c = 'a'; c <= 'z'; ++c) lower += (char)c, upper += (char)(c - 0x20);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) lower += (char)c, upper += (char)(c - 0x20);
    lower += "\x9A\x9C\x9E\xFF";
    upper += "\x8A\x8C\x8E\x9F";

    std::mt19937 gen(777);
    std::uniform_int_distribution<int> len(1, 20);
    std::uniform_int_distribution<size_t> pick(0, lower.size() - 1);
    std::uniform_int_distribution<int> digit('0', '9'), coin(0, 2);
    for (int n = 0; n < 5000; ++n) {
        std::string a, b;
        for (int i = len(gen); i > 0; --i) {
            if (coin(gen) == 0) {
                char d = (char)digit(gen);
                a += d, b += d;
            } else {
                size_t k = pick(gen);
                a += lower[k];
                b += upper[k];
            }
        }
        ASSERT_EQ(Hex(Convert(a)), Hex(Convert(b))) << "\"" << a << "\" and \"" << b << "\"";
    }
}

}  // namespace

// The guard checks passwords with the scramble file alone; its upper-casing must be AnsiUpper's.
TEST(Scrambler, TheGuardsStoredFormIsTheProgramsForEveryByte) {
    for (int c = 1; c < 256; ++c) {
        char a[2] = {static_cast<char>(c), 0}, b[2] = {static_cast<char>(c), 0};
        AnsiUpper(a);
        EXPECT_EQ(static_cast<uint8_t>(a[0]), ScrambleUpperChar(static_cast<uint8_t>(c))) << c;
        std::string program = Convert(b);
        ScrambleStoredForm(b);
        EXPECT_EQ(program, std::string(b)) << c;
    }
    std::mt19937 gen(7);
    for (int i = 0; i < 500; ++i) {
        std::string s(1 + gen() % PASSWORD_MAX, ' ');
        for (char &ch : s) ch = static_cast<char>(1 + gen() % 255);
        std::string t = s;
        ScrambleStoredForm(t.data());
        EXPECT_EQ(Convert(s), t) << Hex(s);
    }
}
