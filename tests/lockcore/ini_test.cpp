// The one settings reader and its two users: the stand-in's profile, as the saver's prompt reads
// the stored password, and lockcore's own read, as the holder of the screen reads it. Over the
// same awkward files both must find the same stored form, the one the rules give by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "lockcore/file_text.h"
#include "lockcore/ini.h"
#include "lockcore/scramble.h"
#include "platform/profile/profile.h"
#include "tests/support/temp_config.h"

namespace {

using namespace std::string_literals;
using sweet_test::TempConfigTest;

// The stored form as the saver's prompt reads it: a 21-byte buffer, found or not.
std::optional<std::string> profile_reads(const char *what) {
    char buf[PASSWORD_MAX + 1];
    std::fill(std::begin(buf), std::end(buf), '#');
    BOOL found = GetPrivateProfileStringFound("ScreenSaver", "Password", buf, sizeof buf,
                                              "control.ini");
    if (!found) {
        EXPECT_STREQ(buf, "") << what << ": a failed read leaves the empty string";
        return std::nullopt;
    }
    return std::string(buf);
}

// The stored form as the holder reads it, by its own entry; read_value, which that entry is
// built on, finds the same value whole.
std::optional<std::string> holder_reads(const std::string &path, const char *what) {
    std::string out = "junk", whole = "junk";
    bool found = lockcore::ini::read_stored_form(path, out);
    EXPECT_EQ(lockcore::ini::read_value(path, "ScreenSaver", "Password", whole), found) << what;
    if (!found) {
        EXPECT_EQ(out, "") << what << ": a failed read leaves out empty";
        EXPECT_EQ(whole, "") << what << ": a failed read leaves out empty";
        return std::nullopt;
    }
    EXPECT_EQ(whole.substr(0, PASSWORD_MAX), out) << what;
    return out;
}

// A file of exactly `size` bytes: the header and the key first, then comment lines.
std::string file_of_size(std::size_t size) {
    std::string s = "[ScreenSaver]\nPassword=ABC\n";
    while (s.size() + 40 <= size) s += "; " + std::string(37, 'x') + "\n";
    s += "; " + std::string(size - s.size() - 3, 'y') + "\n";
    return s;
}

// Bytes of every value, NUL and line breaks among them, in a pattern that holds no "[...]".
std::string binary_junk() {
    std::string junk;
    for (int round = 0; round < 64; ++round)
        for (int c = 0; c < 256; ++c) junk.push_back(static_cast<char>(c ^ round));
    return junk;
}

struct ReadCase {
    const char *what;
    std::string file;
    std::optional<std::string> stored;  // nullopt: no stored form found, the read fails
};

class LockcoreIni : public TempConfigTest {};

TEST_F(LockcoreIni, TheProfileAndTheHolderReadTheSameStoredFormFromAwkwardFiles) {
    const std::string twenty_five = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    const ReadCase cases[] = {
        {"plain", "[ScreenSaver]\nPassword=ABC\n", "ABC"},
        // A '[' without its ']' opens no section and closes none.
        {"a stray [oops before the key", "[ScreenSaver]\n[oops\nPassword=ABC\n", "ABC"},
        {"a header with no ]", "[ScreenSaver\nPassword=ABC\n", std::nullopt},
        {"a header with no ] after the right one", "[ScreenSaver]\n[Other\nPassword=ABC\n", "ABC"},
        {"a byte order mark", "\xEF\xBB\xBF[ScreenSaver]\nPassword=ABC\n", "ABC"},
        {"a byte order mark, CR LF", "\xEF\xBB\xBF[ScreenSaver]\r\nPassword=ABC\r\n", "ABC"},
        {"CR LF", "[ScreenSaver]\r\nPassword=ABC\r\n", "ABC"},
        // Lines end at LF; a line's text ends at its first CR, so this is one header line.
        {"lone CR", "[ScreenSaver]\rPassword=ABC\r", std::nullopt},
        {"a key before any section", "Password=XYZ\n[ScreenSaver]\nPassword=ABC\n", "ABC"},
        {"only a key before any section", "Password=XYZ\n[ScreenSaver]\n", std::nullopt},
        {"a duplicate section, the key in the second",
         "[ScreenSaver]\nOther=1\n[ScreenSaver.Sweetsav]\nPWProtected=1\n[ScreenSaver]\nPassword="
         "ABC\n",
         "ABC"},
        {"a duplicate section, the first key wins",
         "[ScreenSaver]\nPassword=ABC\n[ScreenSaver]\nPassword=XYZ\n", "ABC"},
        {"a duplicate key", "[ScreenSaver]\nPassword=ABC\nPassword=XYZ\n", "ABC"},
        {"another letter case", "[screensaver]\nPASSWORD=ABC\n", "ABC"},
        {"blanks around names and value", "  [ ScreenSaver ]  \n\t Password \t= \tABC \t\n", "ABC"},
        {"a comment", "[ScreenSaver]\n;Password=ABC\n", std::nullopt},
        {"NUL ends the value", "[ScreenSaver]\nPassword=AB\0CD\n"s, "AB"},
        {"NUL in the key", "[ScreenSaver]\nPass\0word=AB\n"s, std::nullopt},
        {"an empty value is a stored form", "[ScreenSaver]\nPassword=\n", ""},
        {"a long value is cut to 20 bytes", "[ScreenSaver]\nPassword=" + twenty_five + "\n",
         twenty_five.substr(0, 20)},
        {"the stored form's own bytes", "[ScreenSaver]\nPassword=\xA3\xC3\xA9<\\\n",
         "\xA3\xC3\xA9<\\"},
        {"binary junk", binary_junk(), std::nullopt},
        {"binary junk, then the section", binary_junk() + "\n[ScreenSaver]\nPassword=ABC\n", "ABC"},
        {"exactly 1 MiB", file_of_size(lockcore::kMaxFileSize), "ABC"},
        // Of a larger file only part could be read: the read fails, the key in its first line.
        {"1 MiB and one byte", file_of_size(lockcore::kMaxFileSize + 1), std::nullopt},
        {"2 MiB", file_of_size(2 * lockcore::kMaxFileSize), std::nullopt},
        {"an empty file", "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        config.write(c.file);
        ASSERT_EQ(config.read()->size(), c.file.size());
        auto profile = profile_reads(c.what);
        auto holder = holder_reads(config.path(), c.what);
        EXPECT_EQ(profile, c.stored) << "the profile";
        EXPECT_EQ(holder, c.stored) << "the holder";
    }
}

TEST_F(LockcoreIni, NoRegularFileIsAFailedReadForBoth) {
    config.write("[ScreenSaver]\nPassword=ABC\n");
    std::remove(config.path().c_str());
    EXPECT_EQ(profile_reads("no file"), std::nullopt);
    EXPECT_EQ(holder_reads(config.path(), "no file"), std::nullopt);

    ASSERT_EQ(::mkdir(config.path().c_str(), 0700), 0);
    EXPECT_EQ(profile_reads("a folder"), std::nullopt);
    EXPECT_EQ(holder_reads(config.path(), "a folder"), std::nullopt);
    ::rmdir(config.path().c_str());

    // A named pipe with no writer: the read must neither block nor find anything.
    ASSERT_EQ(::mkfifo(config.path().c_str(), 0600), 0);
    EXPECT_EQ(profile_reads("a pipe"), std::nullopt);
    EXPECT_EQ(holder_reads(config.path(), "a pipe"), std::nullopt);
}

TEST_F(LockcoreIni, AnUnreadableFileIsAFailedReadForBoth) {
    config.write("[ScreenSaver]\nPassword=ABC\n");
    ::chmod(config.path().c_str(), 0);
    std::string path = config.path();
    int result = sweet_test::run_unprivileged(config, [&] {
        std::string out = "junk";
        if (lockcore::ini::read_value(path, "ScreenSaver", "Password", out)) return 1;
        if (!out.empty()) return 2;
        char buf[PASSWORD_MAX + 1];
        if (GetPrivateProfileStringFound("ScreenSaver", "Password", buf, sizeof buf,
                                         "control.ini"))
            return 3;
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: the holder found a value, 2: and left it in out, 3: the profile "
                            "found one";
}

// The lookup over text already read, with the caller's own section and key.
TEST(LockcoreIniFind, FindsKeysOfAnySectionByTheSameRules) {
    const std::string text =
        "\xEF\xBB\xBF; settings\r\n"
        "[ScreenSaver.Sweetsav]\r\n"
        "Speed = 120\r\n"
        "[oops\r\n"
        "PWProtected=1\r\n"
        "[\xC9T\xC9]\r\n"  // code page 1252 capitals, found by their small letters
        "K\xC9Y=v\r\n";
    const struct {
        const char *section, *key;
        std::optional<std::string_view> value;
    } cases[] = {
        {"ScreenSaver.Sweetsav", "Speed", "120"},
        {"screensaver.sweetsav", "PWPROTECTED", "1"},
        {" ScreenSaver.Sweetsav ", " Speed ", "120"},
        {"\xE9t\xE9", "k\xE9y", "v"},
        {"ScreenSaver", "Speed", std::nullopt},
        {"oops", "PWProtected", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lockcore::ini::find_value(text, c.section, c.key), c.value)
            << c.section << " / " << c.key;
}

}  // namespace
