// The controls of a dialog by id: texts cut to the buffer, numbers read and written by the
// historic rules (signed and unsigned), and a missing control.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// Each test gets a dialog of its own, made in the constructor with one edit field, 11, and two
// labels that share the id 65535, so that a lookup by a repeated id can be tested.
class DialogItems : public DialogTest {
  public:
    DialogItems() {
        plat::resource::add_test_dialogs(
            "DIALOG 940 0 0 200 60\nSTYLE 0x80C800C0\nCAPTION \"Items\"\nFONT 8 \"Helv\"\n"
            "CONTROL 11 EDIT \"\" 4 4 190 12 0x50810080\n"
            "CONTROL 65535 STATIC \"first\" 4 20 40 10 0x50000000\n"
            "CONTROL 65535 STATIC \"second\" 50 20 40 10 0x50000000\nEND\n");
        // The template is dereferenced at once, so add_test_dialogs must have registered 940
        // before this line.
        dlg = plat::dialog::create_dialog(*plat::resource::dialog_template(940), 1, 0,
                                          recording_dlgproc, 0);
    }
    HWND dlg = 0;
};

TEST_F(DialogItems, TextIsCutToTheBufferAndLeavesTheRestUntouched) {
    ASSERT_NE(dlg, 0);
    SetDlgItemText(dlg, 11, "abcdefghij");
    struct Case {
        int16_t size;
        const char *expected;
        int16_t length;
    };
    // The size counts the terminating NUL: 11 bytes hold the ten letters, 10 hold nine of them,
    // and 1 holds the NUL alone, with length 0.
    const Case cases[] = {
        {30, "abcdefghij", 10}, {11, "abcdefghij", 10}, {10, "abcdefghi", 9}, {1, "", 0}};
    for (const Case &c : cases) {
        char buf[40];
        // The fill makes the byte at index c.size a sentinel. The buffer has to stay longer than
        // the largest size, 30, for that byte to exist.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetDlgItemText(dlg, 11, buf, c.size), c.length) << c.size;
        EXPECT_STREQ(buf, c.expected) << c.size;
        EXPECT_EQ(buf[c.size], '#') << "nothing written past the buffer of " << c.size;
    }
    char buf[4] = "###";
    // With size 0 there is no room even for a NUL, so the old contents stay. A missing control
    // differs: given a real size, it leaves an empty string.
    EXPECT_EQ(GetDlgItemText(dlg, 11, buf, 0), 0);
    EXPECT_STREQ(buf, "###");
    EXPECT_EQ(GetDlgItemText(dlg, 77, buf, 4), 0) << "no such control";
    EXPECT_STREQ(buf, "");
}

TEST_F(DialogItems, NumbersReadByTheHistoricRules) {
    struct Case {
        const char *text;
        BOOL is_signed;
        UINT value;
        BOOL translated;
    };
    // Unsigned values run from 0 to 65535, signed ones from -32768 to 32767, and a negative one
    // comes back as its 16-bit pattern (-1 as 0xFFFF). Leading blanks are skipped, but a trailing
    // blank, a plus sign or a stray letter makes the whole text no number, which gives 0.
    const Case cases[] = {
        {"50", FALSE, 50, TRUE},        {"  42", FALSE, 42, TRUE},
        {"007", FALSE, 7, TRUE},        {"65535", FALSE, 65535, TRUE},
        {"65536", FALSE, 0, FALSE},     {"-1", FALSE, 0, FALSE},
        {"-1", TRUE, 0xFFFF, TRUE},     {"65535", TRUE, 0, FALSE},
        {"32767", TRUE, 32767, TRUE},   {"32768", TRUE, 0, FALSE},
        {"-32768", TRUE, 0x8000, TRUE}, {"-32769", TRUE, 0, FALSE},
        {"-0", TRUE, 0, TRUE},          {"abc", TRUE, 0, FALSE},
        {"", TRUE, 0, FALSE},           {"  ", FALSE, 0, FALSE},
        {"-", TRUE, 0, FALSE},          {"+5", TRUE, 0, FALSE},
        {"12a", FALSE, 0, FALSE},       {"1 2", FALSE, 0, FALSE},
        {"50 ", FALSE, 0, FALSE},       {"99999999999999999999999", FALSE, 0, FALSE},
    };
    for (const Case &c : cases) {
        SetDlgItemText(dlg, 11, c.text);
        // 7 is neither TRUE nor FALSE, so the check below fails if the call leaves the flag
        // unwritten.
        BOOL ok = 7;
        EXPECT_EQ(GetDlgItemInt(dlg, 11, &ok, c.is_signed), c.value)
            << "'" << c.text << "' " << c.is_signed;
        EXPECT_EQ(ok, c.translated) << "'" << c.text << "' " << c.is_signed;
        EXPECT_EQ(GetDlgItemInt(dlg, 11, nullptr, c.is_signed), c.value)
            << "without asking whether it was a number";
    }
    BOOL ok = 7;
    EXPECT_EQ(GetDlgItemInt(dlg, 77, &ok, TRUE), 0u);
    EXPECT_EQ(ok, FALSE);
}

TEST_F(DialogItems, NumbersWrittenSignedOrUnsigned) {
    struct Case {
        UINT value;
        BOOL is_signed;
        const char *text;
    };
    // Signed, a value above 32767 is written as itself less 65536: 65535 gives -1 and 32768 gives
    // -32768.
    const Case cases[] = {{50, FALSE, "50"},
                          {65535, FALSE, "65535"},
                          {65535, TRUE, "-1"},
                          {0, TRUE, "0"},
                          {32768, TRUE, "-32768"}};
    for (const Case &c : cases) {
        SetDlgItemInt(dlg, 11, c.value, c.is_signed);
        char buf[16];
        GetDlgItemText(dlg, 11, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
    // What the configuration dialog meets: -1 typed is stored as 65535, shown as "65535" next
    // time, and read back signed that is outside the range.
    SetDlgItemText(dlg, 11, "-1");
    UINT stored = GetDlgItemInt(dlg, 11, nullptr, TRUE);
    EXPECT_EQ(stored, 65535u);
    SetDlgItemInt(dlg, 11, stored, FALSE);
    // The field now reads "65535", which is above 32767, so the signed reading fails and gives 0
    // instead of the -1 first typed.
    EXPECT_EQ(GetDlgItemInt(dlg, 11, nullptr, TRUE), 0u);
}

TEST_F(DialogItems, GetDlgItemFindsTheFirstOfAnIdAndSendDlgItemMessageReachesIt) {
    // As a 16-bit id, -1 is 65535, which both labels carry; the one that comes first in the
    // template is found.
    HWND h = GetDlgItem(dlg, -1);
    ASSERT_NE(h, 0);
    char buf[8];
    GetWindowText(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "first");
    EXPECT_EQ(GetDlgItem(dlg, 77), 0);
    EXPECT_EQ(GetDlgItem(0, 11), 0);
    SendDlgItemMessage(dlg, 11, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendDlgItemMessage(dlg, 77, EM_LIMITTEXT, 3, 0), 0);
    EXPECT_EQ(GetWindowWord(GetDlgItem(dlg, 11), GWW_HWNDPARENT), dlg);
    // The 1 is the instance handed to create_dialog in the constructor.
    EXPECT_EQ(GetWindowWord(dlg, GWW_HINSTANCE), 1);
}

}  // namespace
