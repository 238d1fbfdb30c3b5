// Labels and icons: the & mnemonic, text wrapped in the label's box (line feeds kept, nothing
// lost, nothing wider than the box), and the icon control that takes its icon's size.
#include <gtest/gtest.h>

#include "platform/controls/controls.h"
#include "platform/controls/paint.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/program_fixture.h"

namespace {

using namespace sweet_test;
namespace paint = plat::controls::paint;

// Checks how a label's text is parsed and laid out, and how an icon control takes its size.
// parse_label removes the & marks and gives the offset of the underlined character; paint::wrap
// then breaks such a Label into Lines for a width in pixels, each with its own text and underline.
// The icon test drives a whole dialog through run and compares the screen with the icon's own
// pixels.
TEST(Labels, TheAmpersandMarksTheMnemonic) {
    struct Case {
        const char *text;
        const char *shown;
        // An offset into shown, not into text: in "&&&x" the pair && becomes one &, so the marked
        // x stands at 1. npos when nothing is marked.
        std::size_t underline;
        unsigned char mnemonic;
    };
    // Every single & before a character is removed, but only the first gives the underline. A
    // trailing & has nothing to mark and stays as text.
    const Case cases[] = {
        {"&Old Password:", "Old Password:", 0, 'O'},
        {"&Set Password...", "Set Password...", 0, 'S'},
        {"Line 1:", "Line 1:", std::string::npos, 0},
        {"a&&b", "a&b", std::string::npos, 0},
        {"&&&x", "&x", 1, 'X'},
        {"end&", "end&", std::string::npos, 0},
        {"two &marks &here", "two marks here", 4, 'M'},
        {"caf&\xE9", "caf\xE9", 3, 0xC9},
    };
    for (const Case &c : cases) {
        plat::controls::Label l = plat::controls::parse_label(c.text);
        EXPECT_EQ(l.text, c.shown) << c.text;
        EXPECT_EQ(l.underline, c.underline) << c.text;
        EXPECT_EQ(plat::controls::mnemonic_of(c.text), c.mnemonic) << c.text;
    }
}

class Wrapping : public DialogTest {};

TEST_F(Wrapping, LinesFitTheBoxAndKeepEveryWord) {
    int cw = 0, ch = 0;
    HFONT font = plat::dialog::make_dialog_font(8, "MS Sans Serif", cw, ch);
    {
        // The inner block ends the MeasureDc before DeleteObject, so the font outlives the DC that
        // measures with it.
        paint::MeasureDc dc(font);
        const std::string prompt =
            "The screen saver you are using is password protected.  You must type in the screen "
            "saver "
            "password to turn off the screen saver.";
        // No word may be wider than the smallest width: a cut word would be rejoined with a blank
        // in it and the comparison below would fail.
        for (int width : {60, 120, 213, 400}) {
            auto lines =
                paint::wrap(dc.get(), plat::controls::Label{prompt, std::string::npos}, width);
            std::string joined;
            for (const paint::Line &l : lines) {
                EXPECT_LE(paint::text_width(dc.get(), l.text), width)
                    << "'" << l.text << "' at " << width;
                EXPECT_FALSE(l.text.empty());
                EXPECT_NE(l.text.front(), ' ');
                EXPECT_NE(l.text.back(), ' ');
                joined += (joined.empty() ? "" : " ") + l.text;
            }
            // Rejoined with one blank per break, only the double blank may differ.
            std::string squeezed = prompt;
            squeezed.replace(squeezed.find("  "), 2, " ");
            std::string rejoined = joined;
            // A break at the double blank has already left one blank in joined; otherwise both are
            // still there. The test for npos matters, as replace would throw on it.
            if (auto p = rejoined.find("  "); p != std::string::npos) rejoined.replace(p, 2, " ");
            EXPECT_EQ(rejoined, squeezed) << "at " << width;
            // Guards against breaking too early, which the width checks alone would let pass.
            if (width == 400) {
                EXPECT_LE(lines.size(), 4u);
            }
        }
        auto notice = paint::wrap(
            dc.get(), plat::controls::Label{"Incorrect password;\n\nCheck it.", std::string::npos},
            400);
        ASSERT_EQ(notice.size(), 3u) << "a line feed always breaks; two give an empty line";
        EXPECT_EQ(notice[0].text, "Incorrect password;");
        EXPECT_EQ(notice[1].text, "");
        EXPECT_EQ(notice[2].text, "Check it.");
        auto word =
            paint::wrap(dc.get(), plat::controls::Label{"Unbreakable", std::string::npos}, 20);
        std::string all;
        // Joined without blanks, since these breaks replace no character.
        for (const auto &l : word) all += l.text;
        EXPECT_EQ(all, "Unbreakable") << "a word wider than the box is cut between characters";
        EXPECT_GT(word.size(), 1u);
    }
    DeleteObject(font);
}

TEST_F(Wrapping, TheUnderlineFollowsItsCharacterOntoItsLine) {
    int cw = 0, ch = 0;
    HFONT font = plat::dialog::make_dialog_font(8, "MS Sans Serif", cw, ch);
    {
        paint::MeasureDc dc(font);
        // A width of 1 cuts the text into many lines, so the N, at offset 7 of "Retype New
        // Password:", needs an offset counted from the start of its own line.
        auto lines = paint::wrap(dc.get(), plat::controls::parse_label("Retype &New Password:"), 1);
        bool found = false;
        for (const auto &l : lines)
            if (l.underline != std::string::npos) {
                EXPECT_EQ(l.text[l.underline], 'N');
                found = true;
            }
        EXPECT_TRUE(found);
    }
    DeleteObject(font);
}

class IconControl : public DialogTest {};

TEST_F(IconControl, TakesTheSizeOfItsIconAndShowsIt) {
    // The 9s differ from the expected values, so the checks for 0 also prove that the first step
    // ran.
    HICON before = 9, previous = 9, got = 0;
    RECT r{};
    uint32_t centre = 0;
    run(2002, 0,
        {[&] {
             before = static_cast<HICON>(SendDlgItemMessage(dlg(), 108, STM_GETICON, 0, 0));
             previous = static_cast<HICON>(
                 SendDlgItemMessage(dlg(), 108, STM_SETICON, LoadIcon(0, IDI_HAND), 0));
             got = static_cast<HICON>(SendDlgItemMessage(dlg(), 108, STM_GETICON, 0, 0));
         },
         [&] {
             GetWindowRect(item(108), &r);
             cairo_surface_t *img = screen().composite();
             // The pixel 5 left of and 1 below the middle; in a 32 x 32 icon that is column 11,
             // row 17. It must be read before Escape closes the dialog.
             centre = pixel(img, (r.left + r.right) / 2 - 5, (r.top + r.bottom) / 2 + 1);
             cairo_surface_destroy(img);
             key(VK_ESCAPE, 27);
         }});
    EXPECT_EQ(before, 0);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(got, LoadIcon(0, IDI_HAND));
    EXPECT_EQ(r.right - r.left, 32) << "the notice's 0 x 0 icon control grows to its icon";
    EXPECT_EQ(r.bottom - r.top, 32);
    auto img = plat::resource::icon_image(IDI_HAND, true);
    // Row 17, column 11 of 32-pixel rows is index 555. The mask drops the alpha byte.
    EXPECT_EQ(centre, img->argb[(16 + 1) * 32 + 16 - 5] & 0xFFFFFF)
        << "the icon's own pixel is on the screen";
}

}  // namespace
