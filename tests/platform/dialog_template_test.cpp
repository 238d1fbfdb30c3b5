// The dialog templates as data: every field of the four templates, loading by number, and the
// parser's refusal of broken blocks.
#include <gtest/gtest.h>

#include "platform/resource/resource.h"

using plat::resource::ControlTemplate;
using plat::resource::DialogTemplate;

namespace {

// Checks dialog templates purely as data, without opening a window. A table written out by hand is
// compared field by field with what dialog_template() returns for each number, and numbers outside
// the table must give nothing. The parser tests instead feed small texts to parse_dialogs() and
// look at its two results together: the dialogs it kept and the errors it reported. A block with a
// fault must vanish whole and leave an error, while sound blocks around it survive.
struct Expected {
    unsigned id;
    int x, y, cx, cy;
    uint32_t style;
    const char *caption;
    int points;
    const char *face;
    std::vector<ControlTemplate> controls;
};

// Built on the first call and shared after that, so the reference stays valid for the whole run.
// Controls are listed in template order, and that order is part of what is checked: ids cannot
// identify them, since 2003 has two controls with id 0 and four with 65535. Adjacent string
// literals, as in the long text of 2001, join into one string.
const std::vector<Expected> &expected() {
    static const std::vector<Expected> e = {
        {2000,
         8,
         16,
         174,
         79,
         0x80C800C0,
         "Change Password",
         8,
         "MS Sans Serif",
         {{100, "STATIC", "&Old Password:", 4, 3, 80, 14, 0x50020000},
          {104, "EDIT", "", 84, 3, 80, 14, 0x50810020},
          {101, "STATIC", "&New Password:", 4, 21, 80, 14, 0x50020000},
          {105, "EDIT", "", 84, 21, 80, 14, 0x50810020},
          {102, "STATIC", "&Retype New Password:", 4, 39, 80, 14, 0x50020000},
          {106, "EDIT", "", 84, 39, 80, 14, 0x50810020},
          {1, "BUTTON", "OK", 4, 59, 40, 14, 0x50010001},
          {109, "BUTTON", "&Help", 64, 59, 40, 14, 0x50010000},
          {2, "BUTTON", "Cancel", 124, 59, 40, 14, 0x50010000}}},
        {2001,
         250,
         175,
         170,
         96,
         0x80C800C0,
         "<name of screensaver>",
         8,
         "MS Sans Serif",
         {{65535, "STATIC",
           "The screen saver you are using is password protected.  You must type in the screen "
           "saver "
           "password to turn off the screen saver.",
           31, 3, 140, 40, 0x50020000},
          {103, "STATIC", "Password:", 31, 45, 40, 14, 0x50020000},
          {107, "EDIT", "", 71, 45, 80, 14, 0x50810020},
          {1, "BUTTON", "OK", 31, 66, 40, 14, 0x50010001},
          {2, "BUTTON", "Cancel", 111, 66, 40, 14, 0x50010000},
          {108, "STATIC", "", 3, 3, 32, 32, 0x50000003}}},
        {2002,
         8,
         16,
         174,
         79,
         0x80C800C0,
         "<name of screen saver>",
         8,
         "MS Sans Serif",
         {{108, "STATIC", "", 3, 3, 0, 0, 0x50000003},
          {65535, "STATIC",
           "Incorrect password;\n\nCheck your screen saver password and try again.", 40, 3, 130, 40,
           0x50020000},
          {1, "BUTTON", "OK", 70, 50, 40, 14, 0x50010001}}},
        {2003,
         34,
         32,
         190,
         217,
         0x90C800C0,
         "Sweetfall Saver (version 2.2)",
         8,
         "Helv",
         {{0, "STATIC", "&Time interval:", 5, 6, 55, 8, 0x50000000},
          {101, "EDIT", "", 64, 4, 17, 12, 0x50810000},
          {0, "STATIC", "ms", 85, 6, 12, 10, 0x50000000},
          {1, "BUTTON", "OK", 116, 6, 67, 16, 0x50030001},
          {2, "BUTTON", "Cancel", 116, 25, 67, 16, 0x50010000},
          // Grown below the Part's controls, which keep their places, for the login password.
          {65535, "BUTTON", "Password Options", 3, 170, 180, 45, 0x50000007},
          {109, "BUTTON", "&Set Password...", 107, 180, 66, 16, 0x50010000},
          {108, "BUTTON", "&Password Protected", 7, 185, 78, 10, 0x50010003},
          {111, "BUTTON", "Use &Login Password", 7, 199, 90, 10, 0x50010003},
          {1003, "BUTTON", "Show Personalized Big Hearts", 9, 72, 141, 16, 0x50010003},
          {1004, "EDIT", "", 39, 99, 148, 13, 0x50810080},
          {65535, "STATIC", "Line 1:", 7, 101, 26, 15, 0x50020000},
          {1005, "EDIT", "", 39, 119, 148, 13, 0x50810080},
          {65535, "STATIC", "Line 2:", 7, 121, 26, 15, 0x50020000},
          {1006, "EDIT", "", 39, 139, 148, 13, 0x50810080},
          {65535, "STATIC", "Line 3:", 7, 142, 26, 15, 0x50020000},
          {1007, "BUTTON", "Blacken the screen with a big black heart", 9, 50, 169, 16,
           0x50010003}}},
    };
    return e;
}

TEST(DialogTemplates, EveryFieldOfTheFourTemplates) {
    for (const Expected &e : expected()) {
        SCOPED_TRACE("template " + std::to_string(e.id));
        auto t = plat::resource::dialog_template(e.id);
        // Fatal, because every check below reads through t, and reading an empty optional is
        // undefined.
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->id, e.id);
        EXPECT_EQ(t->x, e.x);
        EXPECT_EQ(t->y, e.y);
        EXPECT_EQ(t->cx, e.cx);
        EXPECT_EQ(t->cy, e.cy);
        EXPECT_EQ(t->style, e.style);
        EXPECT_EQ(t->caption, e.caption);
        EXPECT_EQ(t->font_points, e.points);
        EXPECT_EQ(t->font_face, e.face);
        // Not a column of the table, because the answer is the same for all four templates.
        EXPECT_FALSE(t->in_pixels);
        // Fatal as well: the loop indexes both lists by the expected count, so a shorter list
        // would be read past its end. It also catches extra controls, which the loop would never
        // reach.
        ASSERT_EQ(t->controls.size(), e.controls.size());
        for (std::size_t i = 0; i < e.controls.size(); ++i) {
            const ControlTemplate &g = t->controls[i], &x = e.controls[i];
            // Counts from one, so "control 3" in a failure message is the third row of the table.
            SCOPED_TRACE("control " + std::to_string(i + 1));
            EXPECT_EQ(g.id, x.id);
            EXPECT_EQ(g.class_name, x.class_name);
            EXPECT_EQ(g.text, x.text);
            EXPECT_EQ(g.x, x.x);
            EXPECT_EQ(g.y, x.y);
            EXPECT_EQ(g.cx, x.cx);
            EXPECT_EQ(g.cy, x.cy);
            EXPECT_EQ(g.style, x.style);
        }
    }
}

TEST(DialogTemplates, NoOtherNumberIsATemplate) {
    // 1999 and 2004 are the neighbours just outside 2000 to 2003, where an error in a range check
    // would show. 1, 100 and 65535 are ids of controls inside the templates and must not be found
    // as dialogs.
    for (unsigned id : {0u, 1u, 100u, 1999u, 2004u, 65535u})
        EXPECT_FALSE(plat::resource::dialog_template(id)) << id;
}

// 1005 and 1007 are also control ids in template 2003, so this shows that string numbers and
// dialog contents do not get mixed up.
TEST(DialogTemplates, TheStringTableStillReadsWithTheDialogsBesideIt) {
    EXPECT_EQ(plat::resource::string(1005), "Change Password");
    EXPECT_EQ(plat::resource::string(1007), "ScreenSaver.Sweetsav");
}

TEST(DialogTemplateParser, BrokenBlocksAreLeftOutWhole) {
    struct Case {
        const char *what;
        const char *text;
    };
    // Each row has a single fault in an otherwise plain block, so a failure points at one rule.
    // The short CONTROL has four numbers after its text where a full one has five. 70000 does not
    // fit in 16 bits, and 40000 does not fit in a signed 16-bit number.
    const Case cases[] = {
        {"unclosed string", "DIALOG 7 0 0 10 10\nCAPTION \"x\nEND\n"},
        {"short CONTROL", "DIALOG 7 0 0 10 10\nCONTROL 1 BUTTON \"OK\" 1 2 3 0x1\nEND\n"},
        {"id out of range", "DIALOG 70000 0 0 10 10\nEND\n"},
        {"style not a number", "DIALOG 7 0 0 10 10\nSTYLE WS_POPUP\nEND\n"},
        {"coordinate out of range",
         "DIALOG 7 0 0 10 10\nCONTROL 1 BUTTON \"OK\" 40000 2 3 4 0x1\nEND\n"},
        {"negative size", "DIALOG 7 0 0 -10 10\nEND\n"},
        {"text not quoted", "DIALOG 7 0 0 10 10\nCONTROL 1 BUTTON OK 1 2 3 4 0x1\nEND\n"},
        {"no END", "DIALOG 7 0 0 10 10\nSTYLE 0x1\n"},
        {"unknown line", "DIALOG 7 0 0 10 10\nMENU 3\nEND\n"},
        {"junk outside a dialog", "HELLO\n"},
    };
    for (const Case &c : cases) {
        auto p = plat::resource::parse_dialogs(c.text);
        // Both checks are needed: the first alone would accept a parser that drops a block
        // silently, the second one that reports a fault but keeps the half-read dialog.
        EXPECT_TRUE(p.dialogs.empty()) << c.what;
        EXPECT_FALSE(p.errors.empty()) << c.what;
    }
}

TEST(DialogTemplateParser, ABrokenBlockDoesNotTakeItsNeighbours) {
    // Block 5 fails at its STYLE line, and the sound CONTROL and END after it must be passed over
    // without further errors, hence the single error expected at the end. The comment line between
    // the blocks is no error either. In block 6, 0x10 is read as 16 and a position may be
    // negative, unlike a size. After C++ has taken its own escapes, the caption still holds
    // backslashes before the quotes and the n, which the parser turns into plain quotes and a line
    // break.
    auto p = plat::resource::parse_dialogs(
        "DIALOG 5 0 0 10 10\nSTYLE nonsense\nCONTROL 1 BUTTON \"OK\" 1 2 3 4 0x1\nEND\n"
        "// a good one\nDIALOG 6 -3 0x10 10 10\nCAPTION \"Say \\\"hi\\\"\\n\"\nFONT 8 \"Helv\"\n"
        "CONTROL 65535 STATIC \"&a\" 1 2 3 4 0x50000000\nEND\n");
    // Fatal, since the checks below index the first dialog. Its id of 6 then proves that the
    // survivor is the second block.
    ASSERT_EQ(p.dialogs.size(), 1u);
    EXPECT_EQ(p.dialogs[0].id, 6);
    EXPECT_EQ(p.dialogs[0].x, -3);
    EXPECT_EQ(p.dialogs[0].y, 16);
    EXPECT_EQ(p.dialogs[0].caption, "Say \"hi\"\n");
    ASSERT_EQ(p.dialogs[0].controls.size(), 1u);
    EXPECT_EQ(p.dialogs[0].controls[0].id, 65535);
    EXPECT_EQ(p.errors.size(), 1u);
}

}  // namespace
