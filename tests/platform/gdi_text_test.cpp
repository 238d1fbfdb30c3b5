// Fonts and text: face names with style words, metric-compatible aliases and fallbacks, heights,
// extents, and where text lands in which colours for each background mode.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "tests/support/image_check.h"

using namespace sweet_test;

namespace {

// Font descriptions are built as LOGFONTs and resolved either directly or through the GDI calls,
// and the results are compared with style names, heights and pixels. The first tests need no
// drawing. The later ones share a fixture with a teal surface of 120 by 60 pixels and a DC that
// has a bold font of 12 pixels selected. They measure a string through that DC and take the extent
// as the cell in which pixels may change. The surface is flushed before its pixels are read
// directly, because cairo may still hold drawing back.
LOGFONT font_of(const char *face, int16_t height, int16_t weight = 0, BYTE italic = 0) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed struct, so a name that is too
    // long is cut but still ends in a null.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// A non-null result does not prove the family is there, since the resolver also answers with
// fallbacks. The family name that comes back has to be compared.
bool liberation_installed() {
    auto f = plat::gdi::resolve_font(font_of("Liberation Sans", -12));
    return f && f->family == "Liberation Sans";
}

TEST(FaceNames, TrailingStyleWordsBecomeWeightAndSlant) {
    // A weight of 0 means that no style word named one. A style word standing alone, as in "Bold",
    // stays the family, so the family is empty only for an empty name.
    struct Case {
        const char *face, *family;
        int weight;
        bool italic;
    } cases[] = {
        {"Arial Bold", "Arial", 700, false},
        {"Arial Bold Italic", "Arial", 700, true},
        {"Arial Italic", "Arial", 0, true},
        {"Arial  Light", "Arial", 300, false},
        {"Times New Roman", "Times New Roman", 0, false},
        {"Bold", "Bold", 0, false},
        {"arial BOLD oblique", "arial", 700, true},
        {"Courier New SemiBold", "Courier New", 600, false},
        {"", "", 0, false},
    };
    for (const Case &c : cases) {
        std::string family;
        // The starting values differ from what most rows expect: no row has weight -1, and a row
        // without a slant fails if italic is left untouched.
        int weight = -1;
        bool italic = true;
        plat::gdi::split_face_name(c.face, family, weight, italic);
        EXPECT_EQ(family, c.family) << "\"" << c.face << "\"";
        EXPECT_EQ(weight, c.weight) << "\"" << c.face << "\"";
        EXPECT_EQ(italic, c.italic) << "\"" << c.face << "\"";
    }
}

TEST(Fonts, ArialBoldIsTheBoldOfAMetricCompatibleSans) {
    if (!liberation_installed()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    // The pair "Arial Bold" with weight 400 shows which side wins: the word in the name makes the
    // face bold although the number asks for a regular one.
    struct Case {
        const char *face;
        int16_t weight;
        const char *style;
    } cases[] = {{"Arial Bold", 0, "Bold"},
                 {"Arial", 0, "Regular"},
                 {"Arial", 700, "Bold"},
                 {"Arial Bold", 400, "Bold"},
                 {"Arial Bold Italic", 0, "Bold Italic"}};
    for (const Case &c : cases) {
        auto f = plat::gdi::resolve_font(font_of(c.face, -12, c.weight));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->family, "Liberation Sans") << c.face;
        EXPECT_EQ(f->style, c.style) << c.face << " at weight " << c.weight;
        EXPECT_FALSE(f->fallback) << c.face
                                  << ": an alias with Arial's metrics is the font asked for";
    }
}

TEST(Fonts, AMissingFamilyFallsBackToABoldSansAndSaysSo) {
    // The style word is split off before the family is looked up, so the request for bold survives
    // although the family is unknown.
    auto f = plat::gdi::resolve_font(font_of("No Such Family Anywhere Bold", -12));
    ASSERT_TRUE(f) << "some font is always found";
    EXPECT_TRUE(f->fallback);
    EXPECT_NE(f->style.find("Bold"), std::string::npos) << "got style " << f->style;
    EXPECT_GT(f->cell_height, 0);
}

TEST(Fonts, ANegativeHeightIsTheCharacterHeightAPositiveOneTheCell) {
    for (int16_t em : {9, 12, 15, 24}) {
        auto f = plat::gdi::resolve_font(font_of("Arial Bold", static_cast<int16_t>(-em)));
        ASSERT_TRUE(f);
        // A sans-serif's cell is its character height plus room for accents and descenders.
        EXPECT_GE(f->cell_height, em) << "em " << em;
        // The upper bound is about 1.3 times the character height, in integers: for em 12 it is
        // 156 / 10 + 1 = 16, for em 24 it is 312 / 10 + 1 = 32.
        EXPECT_LE(f->cell_height, em * 13 / 10 + 1) << "em " << em;
        EXPECT_EQ(f->ascent + f->descent, f->cell_height);
        auto cell =
            plat::gdi::resolve_font(font_of("Arial Bold", static_cast<int16_t>(f->cell_height)));
        // Asking for the cell height just found must lead back to the same cell. One pixel of
        // difference is allowed for rounding between the two measures.
        EXPECT_NEAR(cell->cell_height, f->cell_height, 1) << "a positive height asks for the cell";
    }
}

TEST(Fonts, MakingTheSameFontAgainCostsNoNewLookup) {
    LOGFONT lf = font_of("Arial Bold", -12);
    // One font is made and deleted first so that its face is in the cache before the counts are
    // taken. Otherwise the first turn of the loop could add an entry and fail the comparison.
    DeleteObject(CreateFontIndirect(&lf));
    size_t cached = plat::gdi::font_cache_size();
    size_t objects = plat::gdi::live_object_count();
    for (int i = 0; i < 1000; ++i) {
        HFONT f = CreateFontIndirect(&lf);
        ASSERT_NE(f, 0);
        ASSERT_EQ(DeleteObject(f), TRUE);
    }
    EXPECT_EQ(plat::gdi::font_cache_size(), cached);
    EXPECT_EQ(plat::gdi::live_object_count(), objects);
}

// Descriptions that differ in one thing each, asked for in turn: each gets its own face every
// time, never the one asked for just before it.
TEST(Fonts, EachDescriptionInTurnGetsItsOwnFace) {
    LOGFONT base = font_of("Arial", -12);
    // Each copy changes one field of base. The last differs only in the case of its name, which
    // must not count as a difference.
    LOGFONT taller = base, bolder = base, slanted = base, other = base, upper = base;
    taller.lfHeight = -20;
    bolder.lfWeight = FW_BOLD;
    slanted.lfItalic = 1;
    std::strcpy(other.lfFaceName, "Times New Roman");
    std::strcpy(upper.lfFaceName, "ARIAL");
    const LOGFONT *all[] = {&base, &taller, &bolder, &slanted, &other, &upper};
    // Holding the faces here keeps them alive, so equal pointers below mean the same face and not
    // a new one at a reused address.
    std::vector<std::shared_ptr<const plat::gdi::FontFace>> first;
    for (const LOGFONT *lf : all) first.push_back(plat::gdi::resolve_font(*lf));
    // A second round makes the first description follow the last one, so a cache that merely
    // remembers the latest request would be caught.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(all); ++i) {
            auto face = plat::gdi::resolve_font(*all[i]);
            ASSERT_TRUE(face) << i;
            EXPECT_EQ(face, first[i]) << "description " << i << " has its own face";
            // Index 0 is the base itself and index 5 its uppercase twin, so both share the first
            // face. Just 1 to 4 must differ from it.
            if (i > 0 && i < 5) {
                EXPECT_NE(face, first[0]) << "description " << i;
            }
        }
    EXPECT_EQ(first[5], first[0]) << "face names are matched without regard to case";
    EXPECT_NE(first[1]->em_pixels, first[0]->em_pixels);
}

class GdiText : public ::testing::Test {
  protected:
    GdiText() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 60);
        cairo_t *cr = cairo_create(surface_);
        // Half intensity is stored as 0x80, which gives the 0x008080 that the tests take for an
        // untouched pixel.
        cairo_set_source_rgb(cr, 0, 0.5, 0.5);
        cairo_paint(cr);
        cairo_destroy(cr);
        hdc_ = plat::gdi::create_surface_dc(surface_, 96);
        LOGFONT lf = font_of("Arial Bold", -12);
        font_ = CreateFontIndirect(&lf);
        old_ = SelectObject(hdc_, font_);
    }
    ~GdiText() override {
        // The order matters: the font is deselected before it is deleted, and the DC goes before
        // the surface it draws on.
        SelectObject(hdc_, old_);
        DeleteObject(font_);
        plat::gdi::delete_surface_dc(hdc_);
        cairo_surface_destroy(surface_);
    }
    // GetTextExtent packs both sizes into one value, the width in the low word and the height in
    // the high word.
    int width(const char *s) {
        return LOWORD(GetTextExtent(hdc_, s, static_cast<int16_t>(std::strlen(s))));
    }
    int height(const char *s) {
        return HIWORD(GetTextExtent(hdc_, s, static_cast<int16_t>(std::strlen(s))));
    }
    cairo_surface_t *surface_;
    HDC hdc_;
    HFONT font_;
    HGDIOBJ old_;
};

TEST_F(GdiText, TheExtentIsTheAdvanceAndTheCellHeight) {
    // This is the same description as the fixture's font, so its cell height is the one the DC
    // must report.
    auto face = plat::gdi::resolve_font(font_of("Arial Bold", -12));
    EXPECT_EQ(width(""), 0);
    EXPECT_EQ(height(""), face->cell_height) << "an empty string still has the font's height";
    EXPECT_EQ(height("KISS"), face->cell_height);
    EXPECT_GT(width("W"), width("I"));
    // Whole-pixel advances and no kerning: a string is as wide as its parts.
    for (const char *pair : {"AV", "To", "U R A", "LOVE"}) {
        int sum = 0;
        // Every character is measured as a string of its own, spaces included, so kerning in a
        // pair such as "AV" would make the whole narrower than the sum.
        for (const char *p = pair; *p; ++p) sum += width(std::string(1, *p).c_str());
        EXPECT_EQ(width(pair), sum) << pair;
    }
    EXPECT_EQ(LOWORD(GetTextExtent(hdc_, "KISS ME", 4)), width("KISS"))
        << "only the counted characters";
}

TEST_F(GdiText, TransparentTextDrawsOnlyCrispGlyphsInsideItsCell) {
    SetBkMode(hdc_, TRANSPARENT);
    int w = width("KISS"), h = height("KISS");
    EXPECT_EQ(ExtTextOut(hdc_, 20, 10, 0, nullptr, "KISS", 4, nullptr), TRUE);
    cairo_surface_flush(surface_);
    Area cell = rect_area(20, 10, 20 + w, 10 + h);
    EXPECT_TRUE(every_pixel(surface_, none_of({cell}), is_colour(0x008080), "outside the cell"));
    // Just two values are allowed inside the cell, so a single antialiased edge pixel would fail
    // the test.
    EXPECT_TRUE(every_pixel(
        surface_, cell, [](uint32_t v) { return v == 0 || v == 0x008080; },
        "black glyphs on the untouched background"));
    int total = 0, black = count_pixels(surface_, cell, is_colour(0), &total);
    // The limits rule out both a blank cell and one filled as a solid block.
    EXPECT_GT(black, 10);
    EXPECT_LT(black, total / 2);
}

TEST_F(GdiText, TheBaselineLiesTheAscentBelowTheTop) {
    auto face = plat::gdi::resolve_font(font_of("Arial Bold", -12));
    SetBkMode(hdc_, TRANSPARENT);
    TextOut(hdc_, 10, 20, "E", 1);
    cairo_surface_flush(surface_);
    // A capital stands on the baseline: its lowest row is the one just above it.
    int lowest = -1, highest = 1000;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (pixel_rgb(surface_, x, y) == 0)
                lowest = std::max(lowest, y), highest = std::min(highest, y);
    // The baseline is the edge below row 20 + ascent - 1. With an ascent of 11, say, the foot of
    // the letter would be in row 30.
    EXPECT_EQ(lowest, 20 + face->ascent - 1);
    EXPECT_GE(highest, 20) << "the capital fits in its cell";
}

TEST_F(GdiText, OpaqueTextFillsItsCellWithTheBackgroundColour) {
    int w = width("HUG"), h = height("HUG");
    // Opaque is the default, white the default background and black the default text colour.
    TextOut(hdc_, 30, 5, "HUG", 3);
    cairo_surface_flush(surface_);
    Area cell = rect_area(30, 5, 30 + w, 5 + h);
    EXPECT_TRUE(every_pixel(
        surface_, cell, [](uint32_t v) { return v == 0 || v == 0xFFFFFF; }, "cell"));
    EXPECT_GT(count_pixels(surface_, cell, is_colour(0xFFFFFF)), 0);
    // A COLORREF keeps red in its low byte while the surface keeps it in the high one, so RGB(255,
    // 255, 0) is read back as 0xFFFF00 and RGB(0, 0, 255) as 0x0000FF.
    SetBkColor(hdc_, RGB(255, 255, 0));
    SetTextColor(hdc_, RGB(0, 0, 255));
    TextOut(hdc_, 30, 30, "HUG", 3);
    cairo_surface_flush(surface_);
    Area cell2 = rect_area(30, 30, 30 + w, 30 + h);
    EXPECT_TRUE(every_pixel(
        surface_, cell2, [](uint32_t v) { return v == 0x0000FF || v == 0xFFFF00; },
        "coloured cell"));
    EXPECT_TRUE(
        every_pixel(surface_, none_of({cell, cell2}), is_colour(0x008080), "outside the cells"));
}

TEST_F(GdiText, TheOpaqueAndClippedOptionsUseTheRectangle) {
    SetBkMode(hdc_, TRANSPARENT);
    // The right and bottom edges are exclusive: (59, 29) is the last pixel filled and (60, 29) the
    // first left alone. ETO_OPAQUE fills the rectangle even with an empty string and a transparent
    // background mode.
    RECT r{0, 0, 60, 30};
    ExtTextOut(hdc_, 5, 5, ETO_OPAQUE, &r, "", 0, nullptr);
    EXPECT_EQ(GetPixel(hdc_, 59, 29), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc_, 60, 29), RGB(0, 128, 128));
    RECT clip{0, 40, 24, 60};
    // The text starts at x 20 and the clip ends at 24, so four columns of the first W may show and
    // the rest must be cut.
    ExtTextOut(hdc_, 20, 42, ETO_CLIPPED, &clip, "WWWW", 4, nullptr);
    cairo_surface_flush(surface_);
    EXPECT_GT(count_pixels(surface_, rect_area(20, 40, 24, 60), is_colour(0)), 0);
    EXPECT_TRUE(
        every_pixel(surface_, rect_area(24, 30, 120, 60), is_colour(0x008080), "beyond the clip"));
}

}  // namespace
