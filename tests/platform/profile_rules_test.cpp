// The profile rules as the program meets them: where the file lives, how sections, keys and
// values are matched and read, and the defaults for a missing, empty or unusable file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/support/temp_config.h"

namespace {

using namespace std::string_literals;
using sweet_test::TempConfigTest;

// Puts exact bytes into a temporary control.ini, or something unusable in its place, and checks
// what the profile calls return. The ProfileRead tests cover matching, numbers, cutting to the
// buffer and the defaults. The ProfilePlace tests change HOME and XDG_CONFIG_HOME to check where a
// name leads and which folders a first write makes. TempConfig restores XDG_CONFIG_HOME, but those
// tests must save and restore HOME themselves.
constexpr const char *kIni = "control.ini";

// Fills a buffer 8 bytes larger than the stated size with a marker byte, so a missing terminator
// shows up as a count that differs from the text's length. Do not call it with size 0: nothing is
// written then, and the marker bytes would be taken for text.
std::string read_string(const char *section, const char *key, const char *def, int16_t size = 100) {
    std::string buf(static_cast<std::size_t>(size) + 8, '\x7F');
    int16_t n = GetPrivateProfileString(section, key, def, buf.data(), size, kIni);
    std::string s(buf.c_str());
    EXPECT_EQ(n, static_cast<int16_t>(s.size())) << "returned count differs from the text copied";
    return s;
}

struct ReadCase {
    const char *what;
    // A std::string and not a plain pointer, so that a case can hold NUL bytes in its middle.
    std::string file;
    const char *section, *key;
    const char *expected;  // nullptr: the default is returned
};

// Adds nothing to its base. NoFileGivesTheDefaultsAndMakesNoFolder relies on the settings folder
// not existing at the start of a test.
class ProfileRead : public TempConfigTest {};

TEST_F(ProfileRead, MatchesSectionsAndKeysByTheRules) {
    // In code page 1252, C9 and E9 are the two cases of one letter, and so are 9F and FF, which
    // lie much further apart than the usual 32. Sharp s has no capital in one byte, so it matches
    // only itself. A line such as "[T" without its bracket is no header, so the keys after it
    // still belong to [S]. The cases with \0 need the s suffix, because a plain literal would end
    // at the NUL.
    const ReadCase cases[] = {
        {"exact", "[ScreenSaver.Sweetsav]\nSpeed=120\n", "ScreenSaver.Sweetsav", "Speed", "120"},
        {"section case", "[screensaver.SWEETSAV]\nSpeed=7\n", "ScreenSaver.Sweetsav", "Speed", "7"},
        {"key case", "[S]\nSPEED=7\n", "S", "speed", "7"},
        {"code page 1252 case", "[\xC9T\xC9]\nK\xC9Y=1\n", "\xE9t\xE9", "k\xE9y", "1"},
        {"y-diaeresis case", "[\x9F]\nk=1\n", "\xFF", "k", "1"},
        {"sharp s is not SS", "[SS]\nk=1\n", "\xDF", "k", nullptr},
        {"blanks in brackets", "[  S  ]\nk=v\n", "S", "k", "v"},
        {"blanks around lines", "  [S]  \n  k  =  v  \n", "S", "k", "v"},
        {"tabs, inner blank kept", "[S]\n\tk\t=\tv w\t\n", "S", "k", "v w"},
        {"blanks in the caller's names", "[S]\nk=v\n", " S ", " k ", "v"},
        {"first duplicate wins", "[S]\nk=first\nk=second\n", "S", "k", "first"},
        {"first section's key wins", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "1"},
        {"repeated section is searched", "[S]\na=1\n[T]\nk=t\n[S]\nk=later\n", "S", "k", "later"},
        {"other section's key", "[T]\nk=v\n", "S", "k", nullptr},
        {"key before any section", "k=v\n[S]\n", "S", "k", nullptr},
        {"comment", "[S]\n;k=v\n", "S", "k", nullptr},
        {"indented comment", "[S]\n  ; k=v\n", "S", "k", nullptr},
        {"value holds =", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"value holds ; and brackets", "[S]\nk=a;[b]\n", "S", "k", "a;[b]"},
        {"empty value is a value", "[S]\nk=\n", "S", "k", ""},
        {"blank value is empty", "[S]\nk=   \n", "S", "k", ""},
        {"CRLF lines", "[S]\r\nk=v\r\n", "S", "k", "v"},
        {"no final line ending", "[S]\nk=v", "S", "k", "v"},
        {"key is no prefix", "[S]\nkey=v\n", "S", "ke", nullptr},
        {"key is whole", "[S]\nk=v\n", "S", "key", nullptr},
        {"section is whole", "[Sec]\nk=v\n", "S", "k", nullptr},
        {"text after ] ignored", "[S] trailing\nk=v\n", "S", "k", "v"},
        {"header without ]", "[S]\n[T\nk=v\n", "S", "k", "v"},
        {"line without =", "[S]\nk\nk=v\n", "S", "k", "v"},
        {"empty key", "[S]\n=v\n", "S", "", nullptr},
        {"NUL ends the value", "[S]\nk=ab\0cd\n"s, "S", "k", "ab"},
        {"NUL ends the line", "[S]\nk\0=v\n"s, "S", "k", nullptr},
        {"stray CR ends the value", "[S]\nk=ab\rcd\n", "S", "k", "ab"},
        {"long line before", "[S]\n" + std::string(300000, 'x') + "\nk=v\n", "S", "k", "v"},
    };
    for (const auto &c : cases) {
        config.write(c.file);
        // No case's file contains "<default>", so this text means that the key was not found. An
        // empty value comes back as "" instead, which the cases keep apart.
        std::string got = read_string(c.section, c.key, "<default>");
        EXPECT_EQ(got, c.expected ? c.expected : "<default>") << c.what;
    }
}

struct IntCase {
    const char *value;
    UINT expected;
};

// Blanks before the number are skipped, a minus sign is accepted and a plus sign is not, and
// reading stops at the first character that is no digit. "12 34" therefore gives 12.
TEST_F(ProfileRead, ReadsIntegersAsLeadingDigitsInSixteenBits) {
    const IntCase cases[] = {
        {"0", 0},
        {"1", 1},
        {"50", 50},
        {"65535", 65535},
        {"  42  ", 42},
        {"007", 7},
        {"12abc", 12},
        {"12 34", 12},
        {"abc", 0},
        {"", 0},
        {"+5", 0},
        {"-1", 65535},  // the 16-bit value of -1
        {"-", 0},
        {"65536", 0},                     // 16 bits of 65536
        {"70000", 4464},                  // 70000 - 65536
        {"99999999999999999999", 65535},  // 10^20 - 1 = -1 modulo 2^16, since 2^16 divides 10^20
    };
    for (const auto &c : cases) {
        config.write("[ScreenSaver.Sweetsav]\nSpeed="s + c.value + "\n");
        // The default passed is 50, yet "abc" and the empty value must give 0: the default is for
        // a missing key, not for one without a number.
        EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "Speed", 50, kIni), c.expected)
            << "value \"" << c.value << "\"";
    }
}

TEST_F(ProfileRead, IntegerDefaultIsItsSixteenBitValue) {
    config.write("[S]\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "missing", 50, kIni), 50u);
    // As an unsigned value of 16 bits, -1 is 65536 - 1 = 65535.
    EXPECT_EQ(GetPrivateProfileInt("S", "missing", -1, kIni), 65535u);
    // Here the section is missing as well as the key.
    EXPECT_EQ(GetPrivateProfileInt("T", "missing", 0, kIni), 0u);
}

struct CutCase {
    std::string value;
    // Counts the terminating NUL, so at most size - 1 characters are copied.
    int16_t size;
    std::string expected;
};

TEST_F(ProfileRead, CutsStringsToSizeMinusOne) {
    std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    ASSERT_EQ(forty.size(), 40u);
    // With size 30, a value of 29 characters just fits and one of 30 loses its last character.
    // Size 1 leaves room for the NUL alone. The value of 100000 characters is longer than a 16-bit
    // count can express, but the count returned is still that of the 29 copied.
    const CutCase cases[] = {
        {forty, 30, forty.substr(0, 29)},
        {forty.substr(0, 29), 30, forty.substr(0, 29)},
        {forty.substr(0, 30), 30, forty.substr(0, 29)},
        {forty, 21, forty.substr(0, 20)},
        {forty, 2, "A"},
        {forty, 1, ""},
        {std::string(100000, 'y'), 30, std::string(29, 'y')},
    };
    for (const auto &c : cases) {
        config.write("[ScreenSaver.Sweetsav]\nPersText2=" + c.value + "\n");
        EXPECT_EQ(read_string("ScreenSaver.Sweetsav", "PersText2", "", c.size), c.expected)
            << "value of " << c.value.size() << " characters, size " << c.size;
    }
}

TEST_F(ProfileRead, CutsTheDefaultToo) {
    // No file is written in this test, so the default is what gets copied, under the same limit:
    // size 4 leaves three characters.
    EXPECT_EQ(read_string("S", "k", "abcdef", 4), "abc");
    // A null default reads as an empty string.
    EXPECT_EQ(read_string("S", "k", nullptr, 4), "");
}

TEST_F(ProfileRead, ZeroSizeWritesNothing) {
    char buf[4] = {'\x7F', '\x7F', '\x7F', '\x7F'};
    // With size 0 there is no room even for a NUL, so the buffer must stay untouched and the count
    // is 0. The call is made directly because read_string needs a terminated result.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "abc", buf, 0, kIni), 0);
    EXPECT_EQ(buf[0], '\x7F');
}

// The seven settings and the password read as they do with no file at all.
void expect_defaults(const char *what) {
    // Unlike the other numbers, this default is not 0, so a stray key that read as 0 would be
    // noticed.
    EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "Speed", 50, kIni), 50u) << what;
    EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "ShowPersonalized", 0, kIni), 0u)
        << what;
    EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "DoBlackHeart", 0, kIni), 0u) << what;
    EXPECT_EQ(read_string("ScreenSaver.Sweetsav", "PersText1", "", 30), "") << what;
    EXPECT_EQ(read_string("ScreenSaver.Sweetsav", "PersText2", "", 30), "") << what;
    EXPECT_EQ(read_string("ScreenSaver.Sweetsav", "PersText3", "", 30), "") << what;
    EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "PWProtected", 0, kIni), 0u) << what;
    EXPECT_EQ(read_string("ScreenSaver", "Password", "", 21), "") << what;
}

TEST_F(ProfileRead, NoFileGivesTheDefaultsAndMakesNoFolder) {
    expect_defaults("no folder");
    struct stat st;
    // This must come before the folder is made below, as it shows that the reads above did not
    // create it.
    EXPECT_NE(::stat(config.folder().c_str(), &st), 0) << "a read made the folder";
    ::mkdir(config.folder().c_str(), 0700);
    expect_defaults("empty folder");
}

TEST_F(ProfileRead, EmptyOrBinaryFileGivesTheDefaults) {
    config.write("");
    expect_defaults("empty file");
    std::string binary;
    // Each round holds all 256 byte values, and the XOR changes their order, so line ends,
    // brackets and equals signs meet different neighbours. The result is 64 * 256 = 16384 bytes.
    for (int round = 0; round < 64; ++round)
        for (int c = 0; c < 256; ++c) binary.push_back(static_cast<char>(c ^ round));
    config.write(binary);
    expect_defaults("binary file");
}

TEST_F(ProfileRead, FolderOrPipeInPlaceOfTheFileGivesTheDefaults) {
    ::mkdir(config.folder().c_str(), 0700);
    // The file's own name is taken by a folder. It has to be removed again before the pipe can
    // have that name.
    ASSERT_EQ(::mkdir(config.path().c_str(), 0700), 0);
    expect_defaults("a folder named control.ini");
    ::rmdir(config.path().c_str());
    // An ordinary open of a pipe for reading waits until someone opens it for writing. Nobody does
    // here, so a read that waited would hang the test.
    ASSERT_EQ(::mkfifo(config.path().c_str(), 0600), 0);
    expect_defaults("a pipe named control.ini");  // must not wait for a writer
}

TEST_F(ProfileRead, UnreadableFileGivesTheDefaults) {
    config.write("[ScreenSaver.Sweetsav]\nSpeed=120\nPersText1=secret\n");
    ::chmod(config.path().c_str(), 0);
    // Root can read a file of mode 0, so the check runs without privileges; otherwise the file
    // would be readable and the test would prove nothing.
    int result = sweet_test::run_unprivileged(config, [] {
        if (GetPrivateProfileInt("ScreenSaver.Sweetsav", "Speed", 50, kIni) != 50) return 1;
        char buf[30];
        GetPrivateProfileString("ScreenSaver.Sweetsav", "PersText1", "", buf, 30, kIni);
        return buf[0] == '\0' ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << "1: integer not the default, 2: string not the default";
}

// These calls take no default. They return whether the key was read, and when it was not they
// still set the result, to an empty string or 0.
TEST_F(ProfileRead, TheFoundReadsTellAKeyFromAFailedRead) {
    // The key stands at the very start, so a reader that took only the first part of the file
    // would find it. Comment lines then push the size past 1048576 bytes, and the whole file must
    // count as unreadable.
    std::string big = "[S]\nK=7\n";
    while (big.size() <= (1u << 20)) big += "; filler filler filler filler filler\n";
    const struct {
        const char *what;
        std::optional<std::string> file;  // nullopt: no file
        bool found;
        const char *text;
        UINT value;
    } cases[] = {
        {"no file", std::nullopt, false, "", 0},
        {"empty file", ""s, false, "", 0},
        {"garbage", "\x01\xff=\n[[\n"s, false, "", 0},
        {"no section", "[T]\nK=7\n"s, false, "", 0},
        {"no key", "[S]\nL=7\n"s, false, "", 0},
        {"over 1 MiB, the key in its first line", big, false, "", 0},
        {"the key", "[S]\nK=7\n"s, true, "7", 7},
        {"an empty value", "[S]\nK=\n"s, true, "", 0},
        {"a value cut to the buffer", "[S]\nK=123456\n"s, true, "1234", 57920},  // mod 2^16
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's file, which the case without a file would otherwise still
        // find.
        std::remove(config.path().c_str());
        if (c.file) config.write(*c.file);
        char buf[5];
        // The marks show that a failed read clears the buffer and does not merely leave it alone.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringFound("S", "K", buf, sizeof buf, kIni) != 0, c.found);
        EXPECT_STREQ(buf, c.text);
        // Starts at 99, a value no case expects, so a result of 0 must have been written by the
        // call.
        UINT v = 99;
        // The names are in lower case here, so this call also relies on matching without regard to
        // case.
        EXPECT_EQ(GetPrivateProfileIntFound("s", "k", &v, kIni) != 0, c.found);
        // For 123456 this is 123456 - 65536 = 57920: the number comes from the whole value, not
        // from the "1234" that fitted the buffer.
        EXPECT_EQ(v, c.value);
    }
    // A folder in the file's place is no file that was read.
    std::remove(config.path().c_str());
    ASSERT_EQ(::mkdir(config.path().c_str(), 0700), 0);
    char buf[5];
    EXPECT_FALSE(GetPrivateProfileStringFound("S", "K", buf, sizeof buf, kIni));
    ::rmdir(config.path().c_str());
}

// resolve_path under each value of XDG_CONFIG_HOME; HOME is set to a known folder.
struct PlaceCase {
    // nullopt leaves the variable unset, which is a different case from setting it to an empty
    // string.
    std::optional<std::string> xdg;
    const char *name;
    std::string expected;
};

TEST(ProfilePlace, PutsBareNamesInTheConfigurationFolder) {
    sweet_test::TempConfig config;  // restores XDG_CONFIG_HOME afterwards
    // Kept as an optional so that a HOME which was not set is unset again at the end, not left
    // empty.
    std::optional<std::string> saved_home;
    if (const char *h = std::getenv("HOME")) saved_home = h;
    ::setenv("HOME", "/home/tester", 1);
    // A trailing slash is not doubled. An empty or relative XDG_CONFIG_HOME is passed over in
    // favour of .config below HOME. A name containing a slash is used as it stands, while an empty
    // name and ".." give no path at all.
    const PlaceCase cases[] = {
        {"/cfg", "control.ini", "/cfg/sweetsav/control.ini"},
        {"/cfg/", "control.ini", "/cfg/sweetsav/control.ini"},
        {std::nullopt, "control.ini", "/home/tester/.config/sweetsav/control.ini"},
        {"", "control.ini", "/home/tester/.config/sweetsav/control.ini"},
        {"relative/cfg", "control.ini", "/home/tester/.config/sweetsav/control.ini"},
        {"/cfg", "/etc/other.ini", "/etc/other.ini"},
        {"/cfg", "sub/other.ini", "sub/other.ini"},
        {"/cfg", "", ""},
        {"/cfg", "..", ""},
    };
    for (const auto &c : cases) {
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(plat::profile::resolve_path(c.name), c.expected)
            << "XDG_CONFIG_HOME " << (c.xdg ? "\"" + *c.xdg + "\"" : "unset") << ", name \""
            << c.name << "\"";
    }
    EXPECT_EQ(plat::profile::resolve_path(nullptr), "");
    if (saved_home)
        ::setenv("HOME", saved_home->c_str(), 1);
    else
        ::unsetenv("HOME");
}

// The first write makes the settings folder, and the configuration folder it lies in, mode
// 0700; never a missing home, nor a missing parent of $XDG_CONFIG_HOME. Where it may not make a
// folder, the write fails, makes nothing, and says which file and why.
TEST(ProfilePlace, FirstWriteMakesAtMostTheConfigurationFolderAndItsSettingsFolder) {
    struct Case {
        const char *what;
        // This and the other paths begin with a slash, because they are appended directly to the
        // root folder's name.
        std::optional<std::string> xdg;   // below the temporary folder; unset when nullopt
        std::string home;                 // below the temporary folder
        // Parents must come before the folders inside them, as each is made with a plain mkdir in
        // this order.
        std::vector<std::string> before;  // folders there beforehand
        // Must be in sorted order, since the folders found are sorted before the comparison.
        std::vector<std::string> made;    // folders the write makes, mode 0700
        const char *file;                 // where control.ini goes, or nullptr: the write fails
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME in an existing folder",
         "/cfg",
         "/home",
         {"/home"},
         {"/cfg", "/cfg/sweetsav"},
         "/cfg/sweetsav/control.ini"},
        {"XDG_CONFIG_HOME that exists",
         "/cfg",
         "/home",
         {"/cfg"},
         {"/cfg/sweetsav"},
         "/cfg/sweetsav/control.ini"},
        {"XDG_CONFIG_HOME whose parent is missing", "/not/yet", "/home", {"/home"}, {}, nullptr},
        {"a home without .config",
         std::nullopt,
         "/home",
         {"/home"},
         {"/home/.config", "/home/.config/sweetsav"},
         "/home/.config/sweetsav/control.ini"},
        {"a home with .config",
         std::nullopt,
         "/home",
         {"/home", "/home/.config"},
         {"/home/.config/sweetsav"},
         "/home/.config/sweetsav/control.ini"},
        {"a missing home", std::nullopt, "/nonexistent/home", {}, {}, nullptr},
        {"a missing home, XDG_CONFIG_HOME inside it",
         "/nonexistent/home/.config",
         "/nonexistent/home",
         {},
         {},
         nullptr},
    };
    std::optional<std::string> saved_home;
    if (const char *h = std::getenv("HOME")) saved_home = h;
    for (const Case &c : cases) {
        sweet_test::TempConfig config;  // restores XDG_CONFIG_HOME afterwards
        // Each case works in a folder of its own, so that the listing further down meets only what
        // the case made.
        const std::string root = config.root() + "/t";
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        for (const std::string &d : c.before) ASSERT_EQ(::mkdir((root + d).c_str(), 0755), 0);
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", (root + *c.xdg).c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", (root + c.home).c_str(), 1);
        // This mask takes away only write permission for group and others, so a folder asked for
        // with mode 0777 would end up as 0755. Finding 0700 therefore shows that the write asked
        // for it. The old mask is put back before any check can leave the test.
        mode_t old_mask = ::umask(022);
        BOOL ok = WritePrivateProfileString("ScreenSaver.Sweetsav", "Speed", "50", kIni);
        ::umask(old_mask);
        EXPECT_EQ(ok, c.file ? TRUE : FALSE) << c.what;

        // Every folder below the temporary one, beyond those made beforehand.
        std::vector<std::string> made;
        for (auto it = std::filesystem::recursive_directory_iterator(root);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            // Cuts off the root, so ".../t/cfg/sweetsav" becomes "/cfg/sweetsav" and can be
            // compared with the case's lists.
            std::string d = it->path().string().substr(root.size());
            // Skips control.ini itself and the folders made beforehand, which have mode 0755 and
            // would fail the check below.
            if (!it->is_directory() ||
                std::find(c.before.begin(), c.before.end(), d) != c.before.end())
                continue;
            made.push_back(d);
            struct stat st;
            ASSERT_EQ(::stat(it->path().c_str(), &st), 0);
            // st_mode also holds the file type, so only the permission bits are compared.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what << ": " << d;
        }
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.made) << c.what;
        char path[512], reason[128];
        GetProfileWriteError(path, sizeof path, reason, sizeof reason);
        if (c.file) {
            // The default is 0 here, so 50 can only have come from the file just written.
            EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "Speed", 0, kIni), 50u)
                << c.what;
            EXPECT_TRUE(std::filesystem::is_regular_file(root + c.file)) << c.what;
            // After a write that succeeded, both the path and the reason are empty.
            EXPECT_STREQ(path, "") << c.what;
            EXPECT_STREQ(reason, "") << c.what;
        } else {
            // resolve_path still sees this case's HOME and XDG_CONFIG_HOME, so it gives the path
            // that the failed write was meant for.
            EXPECT_EQ(std::string(path), plat::profile::resolve_path(kIni)) << c.what;
            // The failing cases each lack a parent folder, which the system reports as ENOENT.
            EXPECT_STREQ(reason, std::strerror(ENOENT)) << c.what;
        }
    }
    if (saved_home)
        ::setenv("HOME", saved_home->c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(ProfileRead, NullNamesReadAsMissing) {
    config.write("[S]\nk=v\n");
    // The file does hold k=v in [S], so a default of 3 shows that a null name matches nothing, not
    // even the first section or key.
    EXPECT_EQ(GetPrivateProfileInt(nullptr, "k", 3, kIni), 3u);
    EXPECT_EQ(GetPrivateProfileInt("S", nullptr, 3, kIni), 3u);
    // A null file name behaves like a missing file. Were the value "v" found, it would read as 0,
    // not 3.
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 3, nullptr), 3u);
    EXPECT_EQ(read_string("S", nullptr, "d"), "d");
}

}  // namespace
