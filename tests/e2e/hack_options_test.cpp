// sweetsav-hack's command line: xscreensaver's ways of naming the window, the settings one run
// may override, the lines cut as the settings file cuts them, and one-line errors. No display.
#include <gtest/gtest.h>

#include "tools/hack/options.h"

namespace {

// The optionals keep "not given" apart from a given value that happens to be zero or false:
// "--speed 0" must yield an engaged 0, while a run without --speed must leave the field empty. Of
// two contradicting switches the last one counts, so "--wipe --no-wipe" ends as false.
TEST(HackOptions, WindowsAndOverrides) {
    struct Case {
        std::vector<std::string> args;
        bool root;
        std::optional<unsigned long> window;
        std::optional<unsigned> speed;
        std::optional<bool> wipe, personalized;
    } cases[] = {
        {{"--root"}, true, {}, {}, {}, {}},
        {{"-root"}, true, {}, {}, {}, {}},
        {{"--window-id", "0x2a00007"}, false, 0x2a00007, {}, {}, {}},
        {{"--window-id=4194311"}, false, 4194311, {}, {}, {}},
        {{"-window-id", "12"}, false, 12, {}, {}, {}},
        {{"--root", "--speed", "0"}, true, {}, 0u, {}, {}},
        {{"--root", "--speed", "65535"}, true, {}, 65535u, {}, {}},
        {{"--root", "--speed=120", "--wipe"}, true, {}, 120u, true, {}},
        {{"--root", "--wipe", "--no-wipe"}, true, {}, {}, false, {}},
        {{"--root", "--personalized"}, true, {}, {}, {}, true},
        {{"--no-personalized", "--root"}, true, {}, {}, {}, false},
    };
    for (const Case &c : cases) {
        std::string line;
        for (auto &a : c.args) line += a + " ";
        hack::Options o;
        std::string error;
        // A rejected case ends the whole test here, because the fields of options that failed to
        // parse say nothing worth comparing.
        ASSERT_TRUE(hack::parse(c.args, o, error)) << line << ": " << error;
        EXPECT_EQ(o.root, c.root) << line;
        EXPECT_EQ(o.window, c.window) << line;
        EXPECT_EQ(o.speed, c.speed) << line;
        EXPECT_EQ(o.wipe, c.wipe) << line;
        EXPECT_EQ(o.personalized, c.personalized) << line;
    }
}

// The limits sit right next to accepted values: 65535 passes in the test above and 65536 must fail
// here. Window 0 is refused as well, since target_window uses 0 to mean the root window.
TEST(HackOptions, BadOptionsAreOneLineErrors) {
    std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--root", "extra"},
        {"--window-id"},
        {"--window-id", "junk"},
        {"--window-id", "0"},
        {"--window-id", "-4"},
        {"--root", "--speed"},
        {"--root", "--speed", "65536"},
        {"--root", "--speed", "-1"},
        {"--root", "--speed", "fast"},
        {"--root", "--speed", ""},
        {"--root", "--wipe=1"},
        {"--root", "--line1"},
    };
    for (auto &args : cases) {
        std::string line;
        for (auto &a : args) line += a + " ";
        hack::Options o;
        std::string error;
        EXPECT_FALSE(hack::parse(args, o, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
        // The message must hold no line break of its own, so that a caller can print it as exactly
        // one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << line << ": " << error;
    }
}

// An explicit --window-id wins over both --root and the environment; the environment's window
// counts for --root, and the real root window comes last. Text in the variable that is no number
// is an error, not a reason to fall back to the root.
TEST(HackOptions, TheWindowToDrawOn) {
    struct Case {
        std::vector<std::string> args;
        const char *env;  // XSCREENSAVER_WINDOW
        bool ok;
        unsigned long window;
    } cases[] = {
        {{"--root"}, nullptr, true, 0},  // the root window
        {{"--root"}, "", true, 0},
        {{"--root"}, "0x1c00003", true, 0x1c00003},  // xscreensaver's window
        {{"--root"}, "29360131", true, 29360131},
        {{"--root"}, "window", false, 0},
        {{"--window-id", "77"}, "0x1c00003", true, 77},
        {{"--root", "--window-id", "77"},
         "0x1c00003",
         true,
         77},                     // a preview of the settings program
        {{}, nullptr, false, 0},  // no window named at all
    };
    for (const Case &c : cases) {
        hack::Options o;
        std::string error;
        // Parsing succeeds even for the case with no arguments: that no window was named is found
        // by target_window, not by the parser.
        ASSERT_TRUE(hack::parse(c.args, o, error)) << error;
        // No case expects 12345, so a call that reports success without setting the window is
        // caught, also where the expected result is 0.
        unsigned long w = 12345;
        EXPECT_EQ(hack::target_window(o, c.env, w, error), c.ok) << (c.env ? c.env : "(unset)");
        if (c.ok) {
            EXPECT_EQ(w, c.window) << (c.env ? c.env : "(unset)");
        }
    }
}

TEST(HackOptions, LinesAreCutAsTheSettingsFileCutsThem) {
    struct Case {
        const char *given, *kept;
    } cases[] = {
        {"I LOVE YOU", "I LOVE YOU"},
        {"", ""},
        {"12345678901234567890123456789", "12345678901234567890123456789"},   // 29: all
        {"123456789012345678901234567890", "12345678901234567890123456789"},  // 30: cut
        {"Caf\xC3\xA9", "Caf\xE9"},                                           // UTF-8 e acute
        {"\xE2\x82\xAC"
         "5",
         "\x80"
         "5"},                   // the euro sign
        {"\xD0\x96", "?"},       // not in the code page
        {"Caf\xE9", "Caf\xE9"},  // not UTF-8: as it stands
        {"a\tb\nc", "abc"},      // no control characters
        // No UTF-8 either, strictly: an overlong form (of ')') and a surrogate are bytes of the
        // code page, each as it stands.
        {"\xE0\x80\xA9", "\xE0\x80\xA9"},
        {"\xED\xA0\x80", "\xED\xA0\x80"},
    };
    for (const Case &c : cases) EXPECT_EQ(hack::line_text(c.given), c.kept) << c.given;
    // The cut counts characters of the code page, not bytes of UTF-8.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "\xC3\xA9";
    EXPECT_EQ(hack::line_text(many), std::string(29, '\xE9'));

    hack::Options o;
    std::string error;
    ASSERT_TRUE(hack::parse(
        {"--root", "--line1", "abcdefghijklmnopqrstuvwxyz0123456789", "--line3=BE MINE"}, o,
        error));
    EXPECT_EQ(o.line[0], "abcdefghijklmnopqrstuvwxyz012");
    EXPECT_FALSE(o.line[1]);
    EXPECT_EQ(o.line[2], "BE MINE");
}

}  // namespace
