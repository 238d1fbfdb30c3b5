// The icons: which LoadIcon calls find one, their pixels as the program's and the system's art
// describes them, and their forms for drawing, for the window icon and as a PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "platform/gdi/gdi_internal.h"
#include "platform/platform.h"
#include "platform/resource/resource.h"

namespace {

using plat::resource::IconImage;

// Icons are looked up by handle or by id, and their pixels are counted by colour inside chosen
// rectangles, which checks the shape without a full reference picture. Counting skips transparent
// pixels, so transparent black is not taken for black. The same pixels are then compared with the
// cairo surface, with a PNG written and read back, and with an icon drawn at twice its size. The
// text parser is tested apart from these, on short texts.
uint32_t at(const IconImage &img, int x, int y) {
    return img.argb[static_cast<std::size_t>(y * img.width + x)];
}
bool opaque(uint32_t p) { return (p >> 24) == 0xFF; }
uint32_t rgb(uint32_t p) { return p & 0xFFFFFF; }

// The right and bottom limits are exclusive and the defaults cover a whole icon. Pixels are
// fetched without a bounds check, so the rectangle must lie inside the image.
int count(const IconImage &img, uint32_t colour, int x0 = 0, int y0 = 0, int x1 = 32, int y1 = 32) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (opaque(at(img, x, y)) && rgb(at(img, x, y)) == colour) ++n;
    return n;
}

TEST(Icons, LoadIconFindsTheProgramsIconWithAnInstanceAndTheSystemsWithout) {
    struct Case {
        HINSTANCE inst;
        uint16_t id;
        bool found;
    };
    // The two sets do not overlap: id 100 is found only with the instance and IDI_HAND only
    // without it.
    const Case cases[] = {
        {1, 100, true},       {0, IDI_HAND, true}, {0, IDI_EXCLAMATION, true}, {0, 100, false},
        {1, IDI_HAND, false}, {1, 101, false},     {0, 32512, false},          {0, 0, false},
    };
    std::set<HICON> seen;
    for (const Case &c : cases) {
        HICON h = LoadIcon(c.inst, c.id);
        EXPECT_EQ(h != 0, c.found) << "instance " << c.inst << ", icon " << c.id;
        if (h) {
            EXPECT_EQ(LoadIcon(c.inst, c.id), h) << "the same icon each time";
            // The insertion fails if an earlier row gave the same handle, so different icons must
            // have different ones.
            EXPECT_TRUE(seen.insert(h).second) << "icons share a handle";
        }
    }
}

TEST(Icons, AreThirtyTwoSquareWithAllOrNothingTransparency) {
    for (HICON h : {LoadIcon(1, 100), LoadIcon(0, IDI_HAND), LoadIcon(0, IDI_EXCLAMATION)}) {
        auto img = plat::resource::icon_image_of(h);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 32);
        EXPECT_EQ(img->height, 32);
        // The size is asserted before any pixel is read, since a shorter array would be indexed
        // past its end.
        ASSERT_EQ(img->argb.size(), 32u * 32u);
        for (uint32_t p : img->argb) ASSERT_TRUE((p >> 24) == 0 || (p >> 24) == 0xFF);
        EXPECT_FALSE(opaque(at(*img, 0, 0))) << "the corner is transparent";
    }
    // Zero and a handle that was never given out both yield no image.
    EXPECT_FALSE(plat::resource::icon_image_of(0));
    EXPECT_FALSE(plat::resource::icon_image_of(0x1234));
}

TEST(Icons, TheProgramsIconHasABlueBallUpperRightAndADottedRedV) {
    auto img = plat::resource::icon_image(100);
    ASSERT_TRUE(img);
    // The first count covers columns 16 to 31 of rows 0 to 15. Taking it from the count of the
    // whole icon leaves the blue outside that quarter, which must be none.
    int blue_ur = count(*img, 0x0000FF, 16, 0, 32, 16), blue_rest = count(*img, 0x0000FF) - blue_ur;
    EXPECT_GT(blue_ur, 30) << "the ball is blue and lies upper right";
    EXPECT_EQ(blue_rest, 0);
    // The trail: red at the left edge near the top, at the bottom in the middle, and climbing
    // toward the ball on the right.
    EXPECT_GT(count(*img, 0xFF0000, 0, 0, 3, 12), 0) << "starts at the left edge";
    EXPECT_GT(count(*img, 0xFF0000, 8, 26, 20, 32), 0) << "reaches the bottom";
    EXPECT_GT(count(*img, 0xFF0000, 18, 10, 26, 18), 0) << "climbs toward the ball";
    EXPECT_EQ(count(*img, 0xFF0000, 0, 20, 6, 32), 0) << "a V, not a fill of the lower left";
    // Dotted: along the left arm, red rows are interrupted by rows without red.
    int runs = 0;
    bool in_run = false;
    for (int y = 0; y < 32; ++y) {
        // The rectangle is one row high and 14 columns wide, so a row counts as red if a single
        // red pixel lies in the left part.
        bool red = count(*img, 0xFF0000, 0, y, 14, y + 1) > 0;
        // A run is counted where red begins after a row without it: the rows red, red, none, red
        // make two runs.
        if (red && !in_run) ++runs;
        in_run = red;
    }
    EXPECT_GE(runs, 5) << "the trail is dotted";
}

TEST(Icons, TheSystemIconsLookLikeTheirNames) {
    // The second argument selects the system's icons instead of the program's.
    auto excl = plat::resource::icon_image(IDI_EXCLAMATION, true);
    auto stop = plat::resource::icon_image(IDI_HAND, true);
    ASSERT_TRUE(excl && stop);
    EXPECT_GT(count(*excl, 0xFFFF00), 200) << "a yellow triangle";
    EXPECT_GT(count(*excl, 0x000000, 13, 8, 19, 28), 20) << "with a black mark down its middle";
    // Both strips are 24 wide and 3 high, so more yellow in the lower one means that the shape
    // widens downward.
    EXPECT_GT(count(*excl, 0xFFFF00, 4, 26, 28, 29), count(*excl, 0xFFFF00, 4, 4, 28, 7))
        << "wide at the foot";
    EXPECT_GT(count(*stop, 0xFF0000), 300) << "a red disc";
    EXPECT_GT(count(*stop, 0xFFFFFF, 8, 8, 24, 24), 30) << "with a white cross in the middle";
}

TEST(Icons, TheDrawingSurfaceAndThePngCarryTheSamePixels) {
    HICON h = LoadIcon(1, 100);
    cairo_surface_t *s = plat::resource::icon_surface(h);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
    auto img = plat::resource::icon_image(100);
    std::string path = testing::TempDir() + "icon100.png";
    ASSERT_TRUE(plat::resource::write_icon_png(100, path));
    cairo_surface_t *png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // Both surfaces must match the same source, which tests the drawing form and the trip through
    // the file with one loop.
    for (cairo_surface_t *t : {s, png}) {
        ASSERT_EQ(cairo_image_surface_get_width(t), 32);
        cairo_surface_flush(t);
        const unsigned char *data = cairo_image_surface_get_data(t);
        int stride = cairo_image_surface_get_stride(t);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // The stride is in bytes, so the row offset is added before the cast to 32-bit
                // pixels.
                uint32_t p = reinterpret_cast<const uint32_t *>(data + y * stride)[x];
                // Cairo stores colours multiplied by their alpha. An opaque pixel therefore stays
                // as it is, and a transparent one must be 0 in all four bytes.
                uint32_t want = opaque(at(*img, x, y)) ? at(*img, x, y) : 0;
                ASSERT_EQ(p, want) << "at " << x << "," << y;
            }
    }
    // The test destroys the surface it loaded itself, not the one icon_surface handed out.
    cairo_surface_destroy(png);
    std::remove(path.c_str());
    EXPECT_EQ(plat::resource::icon_surface(0), nullptr);
    EXPECT_FALSE(plat::resource::write_icon_png(555, path));
}

TEST(IconParser, RefusesWhatIsNotAnIcon) {
    struct Case {
        const char *what;
        const char *text;
    };
    const Case cases[] = {
        {"no header", "..\n..\nEND\n"},
        {"bad id", "ICON x\n..\nEND\n"},
        {"unknown colour", "ICON 5\n.Q\nEND\n"},
        {"ragged rows", "ICON 5\n...\n..\nEND\n"},
        {"no END", "ICON 5\n..\n"},
        {"no pixels", "ICON 5\nEND\n"},
        {"text after END", "ICON 5\n..\nEND\n..\n"},
        {"bad qualifier", "ICON 5 SYS\n..\nEND\n"},
    };
    for (const Case &c : cases) {
        // A new string for each case keeps a message left by an earlier one from passing the check
        // below.
        std::string error;
        EXPECT_FALSE(plat::resource::parse_icon(c.text, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The comment line before the header is skipped. The two rows give white, transparent, black
    // and red, in reading order.
    auto ok = plat::resource::parse_icon("// c\nICON 7 SYSTEM\nW.\n0R\nEND\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->id, 7u);
    EXPECT_TRUE(ok->system);
    EXPECT_EQ(ok->image.argb, (std::vector<uint32_t>{0xFFFFFFFF, 0, 0xFF000000, 0xFFFF0000}));
}

}  // namespace

namespace {

// An icon drawn at twice its size as the first drawing on a DC: the DC makes its cairo context
// on first use, so the icon must show.
TEST(Icons, ScaledOnAFreshDcTheIconShowsAtTwiceItsSize) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 80);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    // 192 dpi is twice 96, so the 32 pixels of the icon become 64 and reach from 4 up to, but not
    // including, 68.
    HDC hdc = plat::gdi::create_surface_dc(s, 192);
    EXPECT_TRUE(plat::gdi::draw_icon_scaled(hdc, 4, 4, LoadIcon(1, 100), 192));
    plat::gdi::delete_surface_dc(hdc);
    cairo_surface_flush(s);
    auto *px = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s));
    // Dividing by 4 turns the stride from bytes into pixels, the unit in which px is indexed.
    int stride = cairo_image_surface_get_stride(s) / 4;
    int changed = 0, outside = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            // The top byte of an RGB24 pixel is unused, so it is masked off before the comparison.
            bool white = (px[y * stride + x] & 0xFFFFFF) == 0xFFFFFF;
            bool in = x >= 4 && x < 68 && y >= 4 && y < 68;
            if (!white) (in ? changed : outside)++;
        }
    cairo_surface_destroy(s);
    auto img = plat::resource::icon_image_of(LoadIcon(1, 100));
    ASSERT_TRUE(img);
    int shown = 0;  // opaque pixels that differ from the white beneath
    // An opaque white pixel cannot be told from the white surface, so it is left out of the
    // expected number.
    for (uint32_t p : img->argb) shown += opaque(p) && rgb(p) != 0xFFFFFF;
    ASSERT_GT(shown, 0);
    // With 100 such pixels, exactly 400 must have changed. Smoothing at the edges would colour
    // further pixels and break the equality.
    EXPECT_EQ(changed, 4 * shown) << "each opaque pixel of the icon as a 2x2 block";
    EXPECT_EQ(outside, 0);
}

}  // namespace
