// The Linux entry's reading of its arguments: the display in front, --help and --version alone,
// a usage error for an unknown long option, and the words joined into the saver's command line
// exactly as they came (a blank for every gap, empty words included), so the switch table sees
// what it always saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/usage.h"

namespace {

struct Case {
    std::vector<std::string> args;       // without the program's name
    int code;                            // -1: the saver's entry takes the line
    std::string cmdline;                 // when it does
    std::optional<std::string> display;  // DISPLAY afterwards; nullopt: left as it was
};

TEST(CommandLine, TheDisplayInFrontIsTakenAndTheRestIsTheSaversLineAsItCame) {
    const Case cases[] = {
        {{}, -1, "", std::nullopt},
        {{"/s"}, -1, "/s", std::nullopt},
        {{"", "s"}, -1, " s", std::nullopt},
        {{"/s", ""}, -1, "/s ", std::nullopt},
        {{"/s", "now"}, -1, "/s now", std::nullopt},
        {{"--help", "me"}, -1, "--help me", std::nullopt},
        {{"-help"}, -1, "-help", std::nullopt},
        {{"-display", ":3", "/s"}, -1, "/s", ":3"},
        {{"--display", "host:4.1", "-c"}, -1, "-c", "host:4.1"},
        {{"--display=:5", "s"}, -1, "s", ":5"},
        {{"--display=:5", "-display", ":6"}, -1, "", ":6"},
        {{"/s", "-display", ":3"}, -1, "/s -display :3", std::nullopt},
        {{"/s", "--display=:3"}, -1, "/s --display=:3", std::nullopt},
        {{"--", "--help"}, -1, "--help", std::nullopt},
        {{"-display", ":7", "--", "--x", "y"}, -1, "--x y", ":7"},
        {{"--help"}, 0, "", std::nullopt},
        {{"-h"}, 0, "", std::nullopt},
        {{"--version"}, 0, "", std::nullopt},
        {{"-display", ":8", "--version"}, 0, "", ":8"},
        {{"--versoin"}, 2, "", std::nullopt},
        {{"--HELP"}, 2, "", std::nullopt},
        {{"/s", "--now"}, 2, "", std::nullopt},
        {{"/s", "--"}, 2, "", std::nullopt},
        {{"-display"}, 2, "", std::nullopt},
        {{"--display="}, 2, "", std::nullopt},
    };
    const char *was = std::getenv("DISPLAY");
    std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    for (const Case &c : cases) {
        std::string what = "[";
        for (auto &a : c.args) what += " '" + a + "'";
        what += " ]";
        ::setenv("DISPLAY", ":before", 1);
        std::vector<std::string> words = c.args;
        std::string program = "sweetsav";
        std::vector<char *> argv{program.data()};
        for (auto &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::string cmdline = "sentinel";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = ReadCommandLine(static_cast<int>(words.size()) + 1, argv.data(), &cmdline);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << what << ": " << err;
        if (c.code < 0) {
            EXPECT_EQ(cmdline, c.cmdline) << what;
        }
        EXPECT_EQ(std::string(std::getenv("DISPLAY")), c.display.value_or(":before")) << what;
        // Only the answers print, each on its own stream.
        EXPECT_EQ(out.empty(), c.code != 0) << what << ": " << out;
        EXPECT_EQ(err.empty(), c.code != 2) << what << ": " << err;
    }
    if (saved)
        ::setenv("DISPLAY", saved->c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

}  // namespace
