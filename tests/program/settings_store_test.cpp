// The settings store: defaults without a file, what is read from one, and what a write leaves.
#include <gtest/gtest.h>

#include "host/skeleton.h"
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
