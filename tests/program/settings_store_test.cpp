// The settings store: defaults without a file, what is read from one, and what a write leaves.
#include <gtest/gtest.h>

#include "host/skeleton.h"
#include "password/password.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"

using sweet_test::ProgramTest;

namespace {

class Store : public ProgramTest {
  protected:
    void read() {
        load_strings();
        GetIniSettings();
    }
};

TEST_F(Store, StringsAreLoadedExactly) {
    load_strings();
    EXPECT_STREQ(szAppName, "ScreenSaver.Sweetsav");
    EXPECT_STREQ(szIsPassword, "PWProtected");
    EXPECT_STREQ(szIniFile, "control.ini");
    EXPECT_STREQ(szScreenSaver, "ScreenSaver");
    EXPECT_STREQ(szPassword, "Password");
    EXPECT_STREQ(szChangePW, "Change Password");
    EXPECT_STREQ(szHelpFile, "control.hlp");
    EXPECT_STREQ(szDifferentPW,
                 "The values for New Password and Retype New Password do not match.\n\nTry again.");
    EXPECT_STREQ(szBadOldPW,
                 "The value for Old Password is not correct.\n\nCheck your screen-saver password, "
                 "and then try again.");
    EXPECT_STREQ(
        szNoHelpMemory,
        "Not enough memory to start Help.\n\nQuit one or more applications to increase available "
        "memory, and then try again.");
}

TEST_F(Store, WithoutAFileEverySettingHasItsDefault) {
    for (const char *contents : {(const char *)nullptr, "", "\x01\x02\xff garbage\0\n[x"}) {
        if (contents) config.write(contents);
        wElapse = 7;
        bShowPers = bBlacken = bPassword = 1;
        strcpy(szPersText1, "x");
        read();
        EXPECT_EQ(wElapse, 50);
        EXPECT_EQ(bShowPers, 0);
        EXPECT_EQ(bBlacken, 0);
        EXPECT_EQ(bPassword, 0);
        EXPECT_STREQ(szPersText1, "");
        EXPECT_STREQ(szPersText2, "");
        EXPECT_STREQ(szPersText3, "");
    }
}

TEST_F(Store, ValuesAreReadAsTheFileHasThem) {
    config.write(
        "[ScreenSaver.Sweetsav]\r\n"
        "Speed=65535\r\n"
        "ShowPersonalized=1\r\n"
        "DoBlackHeart=3\r\n"
        "PersText1=Roses are red\r\n"
        "PersText2=0123456789012345678901234567890123456789\r\n"
        "PWProtected=1\r\n");
    read();
    EXPECT_EQ(wElapse, 65535);
    EXPECT_EQ(bShowPers, 1);
    EXPECT_EQ(bBlacken, 3);
    EXPECT_EQ(bPassword, 1);
    EXPECT_STREQ(szPersText1, "Roses are red");
    EXPECT_STREQ(szPersText2, "01234567890123456789012345678") << "29 characters of 40";
    EXPECT_STREQ(szPersText3, "");
}

// The personalised lines of a file saved by a UTF-8 editor read as the same characters in code
// page 1252; a line that is no UTF-8 is code page 1252 already. Worked out from the code page's
// table: U+00FC is 0xFC, U+00DF 0xDF, U+20AC 0x80, U+201C 0x93, U+201D 0x94.
TEST_F(Store, LinesInUtf8AreReadAsTheSameCharactersOfTheCodePage) {
    struct Case {
        const char *what;
        std::string in, out;
    } cases[] = {
        {"UTF-8 umlauts",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xFC\xDF"
         "e"},
        {"code page 1252 umlauts",
         "Gr\xFC\xDF"
         "e",
         "Gr\xFC\xDF"
         "e"},
        {"plain ASCII", "HAPPY DAY", "HAPPY DAY"},
        {"euro sign",
         "\xE2\x82\xAC"
         "5",
         "\x80"
         "5"},
        {"curly quotes", "\xE2\x80\x9CHi\xE2\x80\x9D", "\x93Hi\x94"},
        {"a character the code page lacks", "I \xE2\x99\xA5 U", "I ? U"},
        {"four-byte character", "\xF0\x9F\x92\x96!", "?!"},
        {"C1 control", "a\xC2\x85z", "a?z"},
        // The code page's unassigned bytes stand for the C1 controls of their numbers, so a line
        // that held one is written as that control and reads back as the same byte.
        {"the control of an unassigned byte", "a\xC2\x81\xC2\x9Dz", "a\x81\x9Dz"},
        {"UTF-8 and one stray byte: code page 1252", "caf\xC3\xA9 \xE9", "caf\xC3\xA9 \xE9"},
        {"overlong form: code page 1252",
         "\xC0\xAF"
         "x",
         "\xC0\xAF"
         "x"},
        {"surrogate: code page 1252", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"cut sequence at the end: code page 1252", "ab\xC3", "ab\xC3"},
        {"29 characters counted after the conversion",
         std::string(28, 'a') + "\xC3\xBC"
                                "bc",
         std::string(28, 'a') + "\xFC"},
        {"40 UTF-8 characters",
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\xC3\xBC";
             return s;
         }(),
         std::string(29, '\xFC')},
        {"40 code page characters", std::string(40, '\xFC'), std::string(29, '\xFC')},
    };
    for (const Case &c : cases) {
        config.write("[ScreenSaver.Sweetsav]\nPersText1=" + c.in + "\nPersText2=" + c.in +
                     "\nPersText3=" + c.in + "\n");
        read();
        EXPECT_EQ(std::string(szPersText1), c.out) << c.what;
        EXPECT_EQ(std::string(szPersText2), c.out) << c.what;
        EXPECT_EQ(std::string(szPersText3), c.out) << c.what;
    }
}

// The stored form of a password is read as raw bytes, whatever they look like. So a file whose
// code page 1252 bytes an editor saved again as UTF-8 holds another stored form, and the right
// password no longer matches it: the guide warns about this. "\xE9" (e acute) is stored as
// "\xA3" (worked out in password_scrambler_test.cpp); UTF-8 writes U+00A3 as C2 A3.
TEST_F(Store, AStoredFormIsReadAsRawBytesSoAnEditorsUtf8RoundTripChangesIt) {
    load_strings();
    char typed[PASSWORD_MAX + 1] = "\xE9";
    ConvertString(typed);
    ASSERT_STREQ(typed, "\xA3");
    struct Case {
        const char *what, *file_value;
        bool matches;
    } cases[] = {
        {"as the dialog stored it", "\xA3", true},
        {"saved again as UTF-8", "\xC2\xA3", false},
    };
    for (const Case &c : cases) {
        config.write(std::string("[ScreenSaver]\nPassword=") + c.file_value + "\n");
        char stored[PASSWORD_MAX + 1];
        GetPrivateProfileString(szScreenSaver, szPassword, "", stored, sizeof stored, szIniFile);
        EXPECT_STREQ(stored, c.file_value) << c.what << ": the bytes as they stand";
        EXPECT_EQ(lstrcmpi(typed, stored) == 0, c.matches) << c.what;
    }
}

TEST_F(Store, IntegersAreWrittenAsUnsignedDecimalAndTheRestOfTheFileStays) {
    const std::string before =
        "; my settings\r\n"
        "[Other]\r\n"
        "Speed=1\r\n"
        "\r\n"
        "[ScreenSaver.Sweetsav]\r\n"
        "Speed=50\r\n"
        "; keep me\r\n"
        "PersText1=hi\r\n";
    config.write(before);
    load_strings();
    WriteProfileInt(szAppName, szSpeedName, -1);
    std::string expected = before;
    expected.replace(expected.find("Speed=50"), 8, "Speed=65535");
    EXPECT_EQ(config.read().value_or(""), expected);
    GetIniSettings();
    EXPECT_EQ(wElapse, 65535);
}

}  // namespace
