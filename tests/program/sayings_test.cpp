// The text inside a heart: the 87 sayings and the empty entry, the lines they give and where
// they go, one random draw per text step, the 9-point font, and the personalised lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/hearts.h"
#include "platform/gdi/gdi_internal.h"
#include "settings/settings.h"
#include "tests/support/reference_random.h"

using namespace sweet_test;
using plat::gdi::Recorder;

namespace {

// Compares the saying table with this copy, then runs WriteHeartText on a cairo surface in memory
// and checks the GDI calls that a Recorder collected. The height argument picks the branch: 35
// writes a saying drawn at random, 70 the three personalised lines. Input reaches the function
// through globals (the generator's state, xPos, yPos and the szPersText arrays), so a test sets
// what it depends on before the call. The fixture's lines() then turns the raw records into texts
// with positions and measured sizes.
const char *const kSayings[88] = {"GOT\nCHA",   "EZ 2\nLOVE", "MY\nLOVE",  "CUTIE\nPIE",
                                  "U R A\n10",  "LOVE\nME",   "COME\nON",  "NO\nLOVE",
                                  "MY\nGUY",    "MY\nGIRL",   "NO\nWAY",   "HUG\nME",
                                  "U R\n#1",    "HINT\nHINT", "BE\nTRUE",  "MELT\nME",
                                  "TELL",       "DO A\nDUET", "MY\nLOVE",  "JUST\nONE",
                                  "SOUL\nMATE", "SURE\nLOVE", "GET\nME",   "SHOW\nME",
                                  "GIVE\nME",   "KISS",       "SMILE",     "WINK",
                                  "U R\nCOOL",  "BE\nYOU",    "MISS\nYOU", "BIG\nKISS",
                                  "NICE",       "HOLD\nON",   "HOLD\nME",  "BE\nMINE",
                                  "BE\nTHERE",  "I'M\nTHERE", "KISS\nME",  "FALL\n4 U",
                                  "MY\nLIFE",   "YOUR\nLIPS", "BIG\nHUGS", "AWE\nSOME",
                                  "COOL",       "U R\nFINE",  "BEST\nBET", "COOL\nGIRL",
                                  "JOE\nCOOL",  "MY\nPAL",    "C U\nSOON", "U AND\nI",
                                  "ANY\nTIME",  "BUSY\nBEE",  "BIG\nLOVE", "YOU\nBET",
                                  "LOVE\nBUG",  "LUCKY\nDOG", "FLYIN\nHI", "U R\nFUN",
                                  "FUN\nDATE",  "SWEET\nGUY", "HAY\nROLL", "BIG\nHIT",
                                  "HER\nMAN",   "BIG\nHUG",   "JOY",       "ONE",
                                  "SWEET\nPEA", "SEE\nME",    "MY\nTOY",   "WHY\nNOT",
                                  "YOU",        "MY\nBABY",   "HONEY",     "COZY",
                                  "DANG\nGOOD", "MY\nDISH",   "DOVE",      "FOXY",
                                  "MY\nHI",     "HUNK",       "JOIN\nME",  "LACE",
                                  "PLAY",       "PURE",       "SILK",      ""};

TEST(SayingTable, HoldsTheSayingsAsListedAndAnEmptyLastEntry) {
    for (int i = 0; i < 88; ++i) {
        EXPECT_STREQ(szSaying[i], kSayings[i]) << "saying " << i;
        // Padded with zero bytes to the entry's 10 bytes.
        size_t n = std::strlen(szSaying[i]);
        for (size_t k = n; k < 10; ++k)
            EXPECT_EQ(szSaying[i][k], 0) << "saying " << i << ", byte " << k;
    }
    // The count stops before entry 87: the empty string has no line break either and would raise
    // it from 18 to 19.
    int one_line = 0;
    for (int i = 0; i < 87; ++i) {
        std::string s = szSaying[i];
        if (s.find('\n') == std::string::npos) ++one_line;
        // Walks the lines between the breaks. For "GOT\nCHA" the pairs of start and end are 0, 3
        // and 4, 7; then start becomes 8, past the size of 7, and the loop ends. Replacing npos by
        // the size is what ends it: npos + 1 would wrap to 0 and begin the saying again.
        for (size_t start = 0, end; start <= s.size(); start = end + 1) {
            end = s.find('\n', start);
            if (end == std::string::npos) end = s.size();
            EXPECT_LE(end - start, 5u)
                << "a line of saying " << i << " is longer than 5 characters";
        }
    }
    EXPECT_EQ(one_line, 18);
}

class Sayings : public ::testing::Test {
  protected:
    Sayings() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300);
        hdc_ = plat::gdi::create_surface_dc(surface_, 96);
    }
    ~Sayings() override {
        // The device context draws on the surface, so it goes first.
        plat::gdi::delete_surface_dc(hdc_);
        cairo_surface_destroy(surface_);
    }
    // Seeds the generator so that the text step's draw picks the saying.
    uint32_t choose(int saying) {
        // The predicate tries candidate seeds on the reference generator, so the program's own
        // generator is untouched until SeedRandom. The seed is returned so that a test can replay
        // the same draws on the reference.
        auto seed = find_seed([&](ReferenceRandom &r) { return r.next() % 87 == saying; });
        SeedRandom(*seed);
        return *seed;
    }
    // x and y are the point handed to ExtTextOut; width and height are the two halves of the
    // packed extent.
    struct Line {
        std::string text;
        int x, y, width, height;
    };
    // The lines written, each with the extent measured for it just before.
    static std::vector<Line> lines(const Recorder &rec) {
        std::vector<Line> out;
        DWORD extent = 0;
        for (const auto &r : rec.records()) {
            // The extent is kept until the next text output, which relies on each line being
            // measured directly before it is written. A text written before any measurement would
            // get the size 0 by 0.
            if (r.op == "GetTextExtent") extent = static_cast<DWORD>(r.result);
            if (r.op == "ExtTextOut")
                out.push_back(
                    Line{r.text, r.points[0].x, r.points[0].y, LOWORD(extent), HIWORD(extent)});
        }
        return out;
    }
    cairo_surface_t *surface_;
    HDC hdc_;
};

// Lines of a saying and their tops: a line's top is 4 pixels above yPos + height * n (3 while
// that is above row 4); each line is centred on the anchor by its own width.
TEST_F(Sayings, ASayingGivesItsLinesEachCentredOnTheAnchor) {
    // The anchors 0, 2, 3 and 4 surround the switch of the offset: y = 3 gives the top 3 - 3 = 0,
    // and y = 4 gives 4 - 4 = 0. At y = 2 the first line lands at -1, above the surface.
    struct Case {
        int saying;
        int16_t x, y;
        std::vector<std::string> want;
    } cases[] = {
        {4, 200, 100, {"U R A", "10"}}, {25, 200, 100, {"KISS"}},
        {35, 50, 60, {"BE", "MINE"}},   {0, 200, 2, {"GOT", "CHA"}},
        {86, 200, 3, {"SILK"}},         {58, 200, 4, {"FLYIN", "HI"}},
        {2, 200, 0, {"MY", "LOVE"}},    {39, 10, 150, {"FALL", "4 U"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("saying " + std::to_string(c.saying));
        // Nothing may draw from the generator between this call and WriteHeartText, or another
        // saying comes out.
        choose(c.saying);
        xPos = c.x;
        yPos = c.y;
        Recorder rec;
        WriteHeartText(hdc_, 35);
        auto got = lines(rec);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t n = 0; n < got.size(); ++n) {
            EXPECT_EQ(got[n].text, c.want[n]);
            EXPECT_GT(got[n].width, 0);
            // The half width is an integer division, so a line of odd width sits half a pixel off
            // centre; a width of 33 moves it left by 16.
            EXPECT_EQ(got[n].x, c.x - got[n].width / 2)
                << "line " << n << " is centred by its own width";
            // The choice between 4 and 3 is made for each line from its own base, so the second
            // line of a saying at y = 2 already uses 4 although the first uses 3.
            int base = c.y + static_cast<int>(n) * got[n].height;
            EXPECT_EQ(got[n].y, base - (base >= 4 ? 4 : 3)) << "line " << n;
        }
    }
}

TEST_F(Sayings, EveryTextStepMakesOneDrawAlsoForThePersonalisedHeart) {
    for (int16_t ysz : {35, 70}) {
        uint32_t seed = choose(17);
        WriteHeartText(hdc_, ysz);
        // Comparing the whole state catches a missing draw as well as an extra one. A personalised
        // heart that skipped its draw would shift every later random choice of the run.
        EXPECT_EQ(RandomState(), ReferenceRandom{seed}.after(1)) << "ysz " << ysz;
    }
}

TEST_F(Sayings, TheFontIsNinePointArialBoldAndTheSurfaceIsLeftAsItWas) {
    struct Case {
        int dpi;
        // Nine points are 9 * dpi / 72 pixels: 12 at 96, 15 at 120, 9 at 72. The negative sign
        // asks Windows for the character height without the internal leading.
        int16_t height;
    } cases[] = {{96, -12}, {120, -15}, {72, -9}};
    for (const Case &c : cases) {
        HDC hdc = plat::gdi::create_surface_dc(surface_, c.dpi);
        // A known font is selected beforehand, so that the later SelectObject, which returns the
        // font it replaces, shows whether WriteHeartText put it back.
        HFONT before = (HFONT)SelectObject(hdc, GetStockObject(SYSTEM_FONT));
        size_t objects = plat::gdi::live_object_count();
        // Recording starts after the font is selected, so the first record belongs to
        // WriteHeartText.
        Recorder rec;
        WriteHeartText(hdc, 35);
        auto fonts = rec.of("CreateFontIndirect");
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(fonts[0].args[0], c.height) << "at " << c.dpi << " pixels per inch";
        EXPECT_EQ(fonts[0].args[1], 0) << "the default weight";
        EXPECT_EQ(fonts[0].text, "Arial Bold");
        auto modes = rec.of("SetBkMode");
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].args[0], TRANSPARENT);
        EXPECT_EQ(rec.records().front().op, "SetBkMode")
            << "transparent before anything is written";
        // The font is selected out again, then deleted.
        EXPECT_EQ(SelectObject(hdc, before), GetStockObject(SYSTEM_FONT));
        EXPECT_EQ(plat::gdi::live_object_count(), objects);
        auto deletes = rec.of("DeleteObject");
        ASSERT_EQ(deletes.size(), 1u);
        // The handle deleted must be the one CreateFontIndirect returned; together with the
        // unchanged object count this shows that no font is left behind.
        EXPECT_EQ(deletes[0].handle, fonts[0].result);
        EXPECT_EQ(deletes[0].result, TRUE);
        plat::gdi::delete_surface_dc(hdc);
    }
}

TEST_F(Sayings, ThePersonalisedLinesGoTwoPixelsBelowTheAnchorOneLineHeightApart) {
    // The last case has a first line of exactly 29 characters, the longest that is written whole.
    struct Case {
        const char *l1, *l2, *l3;
    } cases[] = {
        {"ROSES ARE RED", "VIOLETS", "BLUE"},
        {"FIRST", "", "THIRD"},
        {"", "", ""},
        {"A personalised line, 29 chars", "x", "y"},
    };
    for (const Case &c : cases) {
        std::strcpy(szPersText1, c.l1);
        std::strcpy(szPersText2, c.l2);
        std::strcpy(szPersText3, c.l3);
        xPos = 200;
        yPos = 100;
        Recorder rec;
        WriteHeartText(hdc_, 70);
        auto got = lines(rec);
        ASSERT_EQ(got.size(), 3u) << "all three lines are written, empty or not";
        const char *want[] = {c.l1, c.l2, c.l3};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].text, want[i]);
            EXPECT_EQ(got[i].x, 200 - got[i].width / 2) << "line " << i;
            // Unlike a saying, which sits above its anchor, these lines start below it: the tops
            // are 102, then 102 plus one and two line heights.
            EXPECT_EQ(got[i].y, 100 + 2 + i * got[i].height) << "line " << i;
        }
    }
}

TEST_F(Sayings, APersonalisedLineLongerThanTheLineBufferIsCutNotOverrun) {
    // The settings' arrays hold more than the line buffer; whatever got there, 29 characters are written.
    std::memset(szPersText1, 'W', sizeof(szPersText1) - 1);
    szPersText1[sizeof(szPersText1) - 1] = 0;
    // The arrays are globals and may still hold another test's text, so the other two lines are
    // emptied here.
    szPersText2[0] = szPersText3[0] = 0;
    Recorder rec;
    WriteHeartText(hdc_, 70);
    auto got = lines(rec);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, std::string(29, 'W'));
}

TEST_F(Sayings, TheEmptyEntryIsNeverChosen) {
    // The fixed start value makes the 2000 seeds the same on every run. A draw taken modulo 88
    // instead of 87 would reach the empty entry in about 23 of them.
    ReferenceRandom probe{12345};
    for (int i = 0; i < 2000; ++i) {
        SeedRandom(probe.next() * 7919u + static_cast<uint32_t>(i));
        Recorder rec;
        WriteHeartText(hdc_, 35);
        for (const auto &l : lines(rec))
            ASSERT_FALSE(l.text.empty()) << "an empty line was written";
    }
}

}  // namespace
