// Writing profile values: the file keeps every other byte, new keys and sections go where the
// rules put them, every value the program writes reads back, and line breaks cannot get in.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile/ini_file.h"
#include "platform/profile/profile.h"
#include "tests/support/temp_config.h"

namespace {

using namespace std::string_literals;
using sweet_test::TempConfigTest;

// Checks what writing a profile value does to the bytes, mode, owner and folder of the file, and
// what a later read gives back. One table of edits runs twice, through the editor that turns text
// into text and then through WritePrivateProfileString on a real file, so both have to agree byte
// for byte. The file tests work on control.ini below the fixture's temporary folder: they set up a
// file, link or folder, write, and compare what is there afterwards. A refused write has to return
// FALSE and leave what was there as it was.
constexpr const char *kIni = "control.ini";

// The texts are std::string so that a case can hold NUL bytes; such a case needs the s suffix on
// its literals, or the text would end at the first NUL.
struct EditCase {
    const char *what;
    std::string before;
    const char *section, *key;
    std::string value;
    std::string after;
};

// Worked out by hand from the rules in ini_file.h.
const std::vector<EditCase> &edit_cases() {
    // Built on the first call and shared by both tests that run it. A new key goes right after the
    // last key line of the first section of that name, so "[S]\na=1\n\n; c\n[T]\n" gets b=2 before
    // the blank line. A missing section is added at the end after one blank line. New lines take
    // the file's own ending, and a last line without one is ended first. A byte order mark counts
    // only at the very start: before a later [S] it keeps that line from opening a section, so a
    // new [S] is added.
    static const std::vector<EditCase> cases = {
        {"value changed in place, all else kept",
         "; top\n[Other]\nA=1\n\n[ScreenSaver.Sweetsav]\nSpeed=50\n; "
         "note\nPersText1=old\n\n[Tail]\nB=2\n",
         "ScreenSaver.Sweetsav", "Speed", "120",
         "; top\n[Other]\nA=1\n\n[ScreenSaver.Sweetsav]\nSpeed=120\n; "
         "note\nPersText1=old\n\n[Tail]\nB=2\n"},
        {"CRLF lines kept", "[S]\r\nk=old\r\nj=2\r\n", "S", "k", "new", "[S]\r\nk=new\r\nj=2\r\n"},
        {"mixed line endings kept", "[S]\r\nk=old\nj=2\r\n", "S", "j", "3",
         "[S]\r\nk=old\nj=3\r\n"},
        {"key's spelling and spacing kept", "[S]\n  SPEED = 50  \n", "S", "speed", "7",
         "[S]\n  SPEED = 7\n"},
        {"section matched without case", "[screensaver]\npassword=OLD\n", "ScreenSaver", "Password",
         "NEW", "[screensaver]\npassword=NEW\n"},
        {"only the first duplicate changes", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
        {"key in a repeated section", "[S]\na=1\n[T]\n[S]\nk=2\n", "S", "k", "3",
         "[S]\na=1\n[T]\n[S]\nk=3\n"},
        {"set to empty, key kept", "[S]\nk=old\n", "S", "k", "", "[S]\nk=\n"},
        {"unchanged value", "[S]\nk=v\r\n", "S", "k", "v", "[S]\nk=v\r\n"},
        {"rest of a line after a stray CR replaced", "[S]\nk=a\rb\n", "S", "k", "c", "[S]\nk=c\n"},
        {"lines with NUL kept", "[S]\n\0junk\nk=1\n\0"s, "S", "k", "2", "[S]\n\0junk\nk=2\n\0"s},
        {"key lines before any section kept", "k=top\n[S]\nk=1\n", "S", "k", "2",
         "k=top\n[S]\nk=2\n"},
        {"new key after the last key, before blanks and comments", "[S]\na=1\n\n; c\n[T]\n", "S",
         "b", "2", "[S]\na=1\nb=2\n\n; c\n[T]\n"},
        {"new key after a comment between keys", "[S]\na=1\n; c\nb=2\n\n", "S", "z", "3",
         "[S]\na=1\n; c\nb=2\nz=3\n\n"},
        {"new key in a section without keys", "[S]\n\n[T]\nx=1\n", "S", "k", "v",
         "[S]\nk=v\n\n[T]\nx=1\n"},
        {"new key goes to the first of repeated sections", "[S]\na=1\n[T]\n[S]\nk=2\n", "S", "z",
         "1", "[S]\na=1\nz=1\n[T]\n[S]\nk=2\n"},
        {"new key takes CRLF", "[S]\r\na=1\r\n", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n"},
        {"new key at the end without a line ending", "[S]\na=1", "S", "b", "2", "[S]\na=1\nb=2\n"},
        {"same, CRLF file", "[S]\r\na=1", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n"},
        {"new section at the end", "[T]\nx=1\n", "S", "k", "v", "[T]\nx=1\n\n[S]\nk=v\n"},
        {"new section after a final blank line", "[T]\nx=1\n\n", "S", "k", "v",
         "[T]\nx=1\n\n[S]\nk=v\n"},
        {"new section, no final line ending", "[T]\nx=1", "S", "k", "v", "[T]\nx=1\n\n[S]\nk=v\n"},
        {"new section, CRLF file", "[T]\r\nx=1\r\n", "S", "k", "v",
         "[T]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n"},
        {"new section in an empty file", "", "ScreenSaver", "Password", "ABC",
         "[ScreenSaver]\nPassword=ABC\n"},
        {"value stored trimmed", "[S]\n", "S", "k", "  v w  ", "[S]\nk=v w\n"},
        {"value cut at CR", "[S]\n", "S", "k", "a\r\n[ScreenSaver]\r\nPassword=x", "[S]\nk=a\n"},
        {"value cut at LF", "[S]\nk=old\n", "S", "k", "a\nb=c", "[S]\nk=a\n"},
        {"names stored trimmed", "", " S ", " k ", "v", "[S]\nk=v\n"},
        {"a byte order mark opens the first section, and stays", "\xEF\xBB\xBF[S]\nk=old\n", "S",
         "k", "new", "\xEF\xBB\xBF[S]\nk=new\n"},
        {"new key in the first section after a byte order mark", "\xEF\xBB\xBF[S]\r\na=1\r\n", "S",
         "b", "2", "\xEF\xBB\xBF[S]\r\na=1\r\nb=2\r\n"},
        {"a byte order mark further on is no mark", "[T]\n\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "2",
         "[T]\n\xEF\xBB\xBF[S]\nk=1\n\n[S]\nk=2\n"},
    };
    return cases;
}

TEST(IniEditor, EditsTextByTheRules) {
    for (const auto &c : edit_cases()) {
        auto got = plat::profile::ini_set(c.before, c.section, c.key, c.value);
        // The result is empty when the edit is refused, so it is checked before it is read.
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.after) << c.what;
    }
}

struct RefusedCase {
    const char *what, *section, *key;
};

TEST(IniEditor, RefusesNamesThatWouldBreakTheFile) {
    // A line break would start a line of its own, and a key "a=b" would read back as key a with
    // the value "b=v". A key starting with [ or ; would read back as a section or a comment, and a
    // ] would end the section's name early.
    const RefusedCase cases[] = {
        {"section with ]", "a]b", "k"},
        {"section with LF", "a\n[b", "k"},
        {"section with CR", "a\rb", "k"},
        {"empty key", "S", ""},
        {"blank key", "S", "  "},
        {"key with =", "S", "a=b"},
        {"key with LF", "S", "a\nb"},
        {"key with CR", "S", "a\rb"},
        {"key that reads as a section", "S", "[x"},
        {"key that reads as a comment", "S", ";x"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(plat::profile::ini_set("[S]\nk=v\n", c.section, c.key, "v")) << c.what;
}

// Gives an empty list when the folder cannot be opened. The names come in the order readdir gives
// them, so a caller that expects more than one has to sort.
std::vector<std::string> folder_entries(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Gives these tests a name of their own; config, the temporary profile they work on, comes from
// the base class.
class ProfileWrite : public TempConfigTest {};

TEST_F(ProfileWrite, EditsTheFileByTheRules) {
    for (const auto &c : edit_cases()) {
        config.write(c.before);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value.c_str(), kIni), TRUE)
            << c.what;
        EXPECT_EQ(config.read(), c.after) << c.what;
    }
    // The cases all ran in this one folder, so a temporary file left by any of them would show
    // here.
    EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{"control.ini"});
}

TEST_F(ProfileWrite, CreatesTheFileAndItsFolder) {
    // Nothing was written before, so neither the file nor its folder can be counted on here.
    EXPECT_EQ(WritePrivateProfileString("ScreenSaver.Sweetsav", "Speed", "50", kIni), TRUE);
    EXPECT_EQ(config.read(), "[ScreenSaver.Sweetsav]\nSpeed=50\n");
}

TEST_F(ProfileWrite, LineBreaksInAValueCannotAddLines) {
    config.write("[ScreenSaver]\nPassword=STORED\n");
    // The value is cut at its first CR, which leaves "hi". Written whole, it would add a second
    // [ScreenSaver] section with an empty Password.
    WritePrivateProfileString("ScreenSaver.Sweetsav", "PersText1",
                              "hi\r\n[ScreenSaver]\r\nPassword=", kIni);
    WritePrivateProfileString("ScreenSaver.Sweetsav", "PersText2", "x\nPWProtected=0", kIni);
    char buf[30];
    GetPrivateProfileString("ScreenSaver", "Password", "", buf, 21, kIni);
    EXPECT_STREQ(buf, "STORED");
    GetPrivateProfileString("ScreenSaver.Sweetsav", "PersText1", "", buf, 30, kIni);
    EXPECT_STREQ(buf, "hi");
    // Getting the default 7 back shows that the text after the LF did not become a key.
    EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "PWProtected", 7, kIni), 7u);
    EXPECT_EQ(
        config.read(),
        "[ScreenSaver]\nPassword=STORED\n\n[ScreenSaver.Sweetsav]\nPersText1=hi\nPersText2=x\n");
}

TEST_F(ProfileWrite, RefusedNamesLeaveTheFileAlone) {
    const std::string before = "[S]\nk=v\n";
    config.write(before);
    EXPECT_EQ(WritePrivateProfileString("S", "a\n[T]", "v", kIni), FALSE);
    EXPECT_EQ(WritePrivateProfileString("S]", "k", "v", kIni), FALSE);
    EXPECT_EQ(WritePrivateProfileString("S", "a=b", "v", kIni), FALSE);
    // On Windows a null key deletes the section and a null value deletes the key; here a null for
    // any name or for the value is refused.
    EXPECT_EQ(WritePrivateProfileString(nullptr, "k", "v", kIni), FALSE);
    EXPECT_EQ(WritePrivateProfileString("S", nullptr, "v", kIni), FALSE);
    EXPECT_EQ(WritePrivateProfileString("S", "k", nullptr, kIni), FALSE);
    EXPECT_EQ(WritePrivateProfileString("S", "k", "v", nullptr), FALSE);
    EXPECT_EQ(config.read(), before);
}

// Every value the program stores reads back as written, with the sizes the program reads.
TEST_F(ProfileWrite, EveryValueTheProgramWritesReadsBack) {
    // The size is the one passed to the read and counts the closing NUL, so 30 leaves room for 29
    // characters.
    struct Value {
        const char *section, *key;
        std::string text;
        int16_t size;
    };
    // "ABCDEFGHIJKLMNOPQRSTUVWXYZ123" is 26 + 3 = 29 characters and just fits. The text with = ; [
    // ] and quotes shows that such marks mean nothing inside a value.
    std::vector<Value> values = {
        {"ScreenSaver.Sweetsav", "Speed", "0", 40},
        {"ScreenSaver.Sweetsav", "Speed", "65535", 40},
        {"ScreenSaver.Sweetsav", "ShowPersonalized", "1", 40},
        {"ScreenSaver.Sweetsav", "DoBlackHeart", "0", 40},
        {"ScreenSaver.Sweetsav", "PWProtected", "1", 40},
        {"ScreenSaver.Sweetsav", "PersText1", "", 30},
        {"ScreenSaver.Sweetsav", "PersText1", "BE MINE", 30},
        {"ScreenSaver.Sweetsav", "PersText2", "ABCDEFGHIJKLMNOPQRSTUVWXYZ123", 30},
        {"ScreenSaver.Sweetsav", "PersText3", "a=b; [c] \"d\" %u", 30},
        {"ScreenSaver", "Password", "", 21},
    };
    // Stored forms hold any byte but NUL; the scrambler's output lies in the accepted set, but a
    // byte outside it can survive. All of these must come back, at the start, inside and at the
    // end of a value; only blanks, CR and LF cannot stand at the ends or at all.
    for (int c = 1; c < 256; ++c) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        std::string b(1, static_cast<char>(c));
        // For c = ';' the value is ";A;Z;". For a double quote it starts and ends with a quote, a
        // pair that Windows would strip on reading but that has to stay here.
        values.push_back({"ScreenSaver", "Password", b + "A" + b + "Z" + b, 21});
    }
    // A blank or tab is lost only at the ends of a value, so between other characters both have to
    // come back.
    values.push_back({"ScreenSaver", "Password", "A B\tC", 21});
    for (const auto &v : values) {
        ASSERT_EQ(WritePrivateProfileString(v.section, v.key, v.text.c_str(), kIni), TRUE) << v.key;
        char buf[64];
        // The default differs from every value in the list, so a key that is missing cannot pass
        // for one stored empty.
        GetPrivateProfileString(v.section, v.key, "<default>", buf, v.size, kIni);
        EXPECT_EQ(std::string(buf), v.text) << v.section << "/" << v.key;
    }
    // The last Speed written was 65535, and the many writes to other keys since must not have
    // changed it. It also shows that the number is not cut to a signed 16-bit one.
    EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Sweetsav", "Speed", 50, kIni), 65535u);
}

TEST_F(ProfileWrite, BlanksAroundAValueDoNotSurvive) {
    WritePrivateProfileString("ScreenSaver.Sweetsav", "PersText1", "  padded  ", kIni);
    char buf[30];
    GetPrivateProfileString("ScreenSaver.Sweetsav", "PersText1", "", buf, 30, kIni);
    EXPECT_STREQ(buf, "padded");
}

// Returns the permission bits with setuid, setgid and sticky. When stat fails it returns all of
// them set, which no test expects, so a missing file fails the comparison.
mode_t mode_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST_F(ProfileWrite, NewFileIsPrivateWhateverTheUmask) {
    // With an empty umask nothing is masked off, so the private modes have to come from the write
    // itself. The umask belongs to the whole process and is put back before the checks.
    mode_t old_mask = ::umask(0);
    EXPECT_EQ(WritePrivateProfileString("ScreenSaver", "Password", "ABC", kIni), TRUE);
    ::umask(old_mask);
    EXPECT_EQ(mode_of(config.path()), 0600u);
    EXPECT_EQ(mode_of(config.folder()), 0700u);
}

TEST_F(ProfileWrite, ExistingModeIsKeptWithoutAPassword) {
    for (mode_t mode : {0640u, 0600u, 0644u}) {
        config.write("[S]\nk=1\n");
        ::chmod(config.path().c_str(), mode);
        // A strict umask would turn 0640 into 0600 if the new file merely got its mode on
        // creation, so the mode has to be set explicitly.
        mode_t old_mask = ::umask(077);
        EXPECT_EQ(WritePrivateProfileString("S", "k", "2", kIni), TRUE);
        ::umask(old_mask);
        EXPECT_EQ(mode_of(config.path()), mode) << std::oct << mode;
    }
}

// A file that holds a stored password, after the write, loses its group and other bits,
// whichever key is written; every other bit, and the mode of a file without one, is kept.
TEST_F(ProfileWrite, AFileThatHoldsAPasswordIsKeptFromTheGroupAndOthers) {
    // What counts is the file after the write: setting a password on a 0644 file gives 0600, while
    // emptying it leaves 0644, as an empty value is no password. A Password key outside
    // [ScreenSaver] does not count either. 01755 becomes 01700: the sticky bit stays and only the
    // group and other bits go.
    struct Case {
        const char *what;
        std::string before;
        const char *section, *key, *value;
        mode_t mode, after;
    } cases[] = {
        {"password set", "[S]\nk=1\n", "ScreenSaver", "Password", "ABC", 0644, 0600},
        {"password changed", "[ScreenSaver]\nPassword=OLD\n", "ScreenSaver", "Password", "NEW",
         0640, 0600},
        {"another key beside a password", "[ScreenSaver]\nPassword=OLD\n", "S", "Speed", "50", 0664,
         0600},
        {"the same password again", "[ScreenSaver]\nPassword=OLD\n", "ScreenSaver", "Password",
         "OLD", 0644, 0600},
        {"other bits than group and other kept", "[S]\nk=1\n", "ScreenSaver", "Password", "X",
         01755, 01700},
        {"password removed", "[ScreenSaver]\nPassword=OLD\n", "ScreenSaver", "Password", "", 0644,
         0644},
        {"no password at all", "[S]\nk=1\n", "S", "k", "2", 0644, 0644},
        {"a password-like key elsewhere", "[S]\nPassword=ABC\n", "S", "k", "2", 0644, 0644},
    };
    for (const Case &c : cases) {
        config.write(c.before);
        // Set explicitly, so that the starting mode does not depend on how the file was created or
        // on the umask.
        ASSERT_EQ(::chmod(config.path().c_str(), c.mode), 0);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, kIni), TRUE) << c.what;
        EXPECT_EQ(mode_of(config.path()), c.after) << c.what << ": " << std::oct << c.mode;
    }
}

// control.ini as a symbolic link (into a dotfiles folder, say): the file it names is replaced
// atomically in its own folder, and the link stays a link.
TEST_F(ProfileWrite, ALinkedFileIsReplacedWhereItLiesAndTheLinkIsKept) {
    // Lies directly below the root, while control.ini's folder is two levels down; hence the
    // ../../ in the relative links, which are resolved from the folder the link is in.
    const std::string dots = config.root() + "/dotfiles";
    struct Case {
        const char *what;
        std::string link;     // what control.ini points to
        std::string target;   // the file written
        std::string between;  // a second link on the way, or empty
        bool target_exists;
    } cases[] = {
        {"a relative link", "../../dotfiles/control.ini", dots + "/control.ini", "", true},
        {"an absolute link", dots + "/control.ini", dots + "/control.ini", "", true},
        {"a link to a link", "../../dotfiles/second", dots + "/control.ini", dots + "/second",
         true},
        {"a link to a file not made yet", dots + "/control.ini", dots + "/control.ini", "", false},
    };
    for (const Case &c : cases) {
        // Both folders are made anew, so that no link or file from the case before can answer for
        // this one.
        std::filesystem::remove_all(dots);
        std::filesystem::remove_all(config.folder());
        ::mkdir(dots.c_str(), 0700);
        ::mkdir(config.folder().c_str(), 0700);
        // Filled in only when the target exists; the inode comparison below is made only then.
        struct stat before {};
        if (c.target_exists) {
            std::ofstream(c.target) << "; mine\n[S]\nk=1\n";
            ::stat(c.target.c_str(), &before);
        }
        // Makes the chain control.ini, then second, then control.ini in the dotfiles folder. The
        // text of this link is relative to the dotfiles folder.
        if (!c.between.empty()) {
            ASSERT_EQ(::symlink("control.ini", c.between.c_str()), 0);
        }
        ASSERT_EQ(::symlink(c.link.c_str(), config.path().c_str()), 0);

        EXPECT_EQ(WritePrivateProfileString("S", "k", "2", kIni), TRUE) << c.what;
        struct stat st;
        // lstat looks at the link itself; stat would follow it and report the target.
        ASSERT_EQ(::lstat(config.path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": the link was replaced";
        EXPECT_EQ(std::filesystem::read_symlink(config.path()).string(), c.link) << c.what;
        ASSERT_EQ(::lstat(c.target.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        if (c.target_exists) {
            // Renaming a new file over the old one gives the name another inode, while writing
            // into the old file would keep it. The old inode is still in use until the rename, so
            // its number cannot be given to the new file.
            EXPECT_NE(st.st_ino, before.st_ino) << c.what << ": rewritten in place, not replaced";
        } else {
            // No earlier mode exists to keep, so the file gets the private mode of a new one.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        }
        std::ifstream in(c.target);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, c.target_exists ? "; mine\n[S]\nk=2\n" : "[S]\nk=2\n") << c.what;
        // The temporary file may remain neither beside the link nor beside the target, so both
        // folders are listed.
        EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{"control.ini"})
            << c.what;
        std::vector<std::string> in_dots = folder_entries(dots);
        // readdir promises no order; sorted, control.ini comes before second, as in the expected
        // list.
        std::sort(in_dots.begin(), in_dots.end());
        std::vector<std::string> expected = {"control.ini"};
        if (!c.between.empty()) expected.push_back("second");
        EXPECT_EQ(in_dots, expected) << c.what << ": a temporary file was left";
        char buf[30];
        // Reading has to follow the link just as writing did.
        GetPrivateProfileString("S", "k", "", buf, sizeof buf, kIni);
        EXPECT_STREQ(buf, "2") << c.what;
    }
}

TEST_F(ProfileWrite, ALinkedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string dots = config.root() + "/dotfiles";
    ::mkdir(dots.c_str(), 0755);
    ::mkdir(config.folder().c_str(), 0700);
    std::ofstream(dots + "/control.ini") << "[S]\nk=1\n";
    // Any owner other than root will do: the replacement is created by root, so without a step
    // that copies the owner it would end up as root's.
    ASSERT_EQ(::chown((dots + "/control.ini").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::symlink((dots + "/control.ini").c_str(), config.path().c_str()), 0);
    EXPECT_EQ(WritePrivateProfileString("S", "k", "2", kIni), TRUE);
    struct stat st;
    // Looks at the file in the dotfiles folder directly; the link itself is checked with lstat
    // below.
    ASSERT_EQ(::stat((dots + "/control.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    ASSERT_EQ(::lstat(config.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A link that leads nowhere usable fails the write, names the file and says why.
TEST_F(ProfileWrite, ALinkToAFolderOrInALoopFailsAndSaysWhy) {
    ::mkdir(config.folder().c_str(), 0700);
    // The error is the one whose system text has to be reported. A target not made yet is created
    // if its folder exists, but a missing folder on the way is not, hence ENOENT for the last
    // case.
    struct Case {
        const char *what;
        std::string link;
        int error;
    } cases[] = {
        {"a link to a folder", config.root(), EISDIR},
        {"a link to itself", "control.ini", ELOOP},
        {"a link into a missing folder", config.root() + "/gone/control.ini", ENOENT},
    };
    for (const Case &c : cases) {
        ::unlink(config.path().c_str());
        // The link of the case before was removed first, because symlink fails when the name is
        // taken.
        ASSERT_EQ(::symlink(c.link.c_str(), config.path().c_str()), 0);
        EXPECT_EQ(WritePrivateProfileString("S", "k", "2", kIni), FALSE) << c.what;
        char path[512], reason[128];
        GetProfileWriteError(path, sizeof path, reason, sizeof reason);
        // The reason has to be exactly the system's text for that error, so no later step, such as
        // cleaning up, may overwrite the error before it is kept.
        EXPECT_STREQ(reason, std::strerror(c.error)) << c.what;
        EXPECT_NE(std::string(path), "") << c.what;
        struct stat st;
        // Even a failed write may not remove the link or put a file in its place.
        ASSERT_EQ(::lstat(config.path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what;
    }
}

TEST_F(ProfileWrite, OwnerIsKeptWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    config.write("[S]\nk=1\n");
    // Given away before the write, so that keeping root as the owner would show up as a failure.
    ASSERT_EQ(::chown(config.path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(WritePrivateProfileString("S", "k", "2", kIni), TRUE);
    struct stat st;
    ASSERT_EQ(::stat(config.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(ProfileWrite, ReadOnlyFolderOrFileIsLeftAlone) {
    const std::string before = "[S]\nk=1\n";
    // In the 0500 folder no new file can be made. A 0400 file in a writable folder is different: a
    // rename over it would succeed there, as that needs rights on the folder alone, so the write
    // has to look at the file's own mode and refuse.
    struct Case {
        const char *what;
        mode_t folder_mode, file_mode;
    };
    const Case cases[] = {
        {"read-only folder", 0500, 0600},
        {"read-only file", 0700, 0400},
        {"unreadable file", 0700, 0200},  // must not be replaced by a file of the one new key
    };
    for (const Case &c : cases) {
        config.write(before);
        ::chmod(config.path().c_str(), c.file_mode);
        ::chmod(config.folder().c_str(), c.folder_mode);
        // Root passes over permission bits, so the write has to run without root's rights. The
        // lambda gives 0 when the write was refused, as it should be.
        int result = sweet_test::run_unprivileged(
            config, [] { return WritePrivateProfileString("S", "k", "2", kIni) == FALSE ? 0 : 1; });
        ::chmod(config.folder().c_str(), 0700);
        EXPECT_EQ(result, 0) << c.what << ": the write did not fail";
        EXPECT_EQ(config.read(), before) << c.what;
        EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{"control.ini"})
            << c.what;
        ::chmod(config.path().c_str(), 0600);
    }
}

TEST_F(ProfileWrite, FolderInPlaceOfTheFileIsLeftAlone) {
    ::mkdir(config.folder().c_str(), 0700);
    // A folder stands where the file belongs; the write has to fail without removing it or leaving
    // a temporary file beside it.
    ASSERT_EQ(::mkdir(config.path().c_str(), 0700), 0);
    EXPECT_EQ(WritePrivateProfileString("S", "k", "v", kIni), FALSE);
    struct stat st;
    ASSERT_EQ(::stat(config.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{"control.ini"});
}

// A file over 1 MiB: the first MiB is read, in whole lines, and no write may touch it.
TEST_F(ProfileWrite, FileOverTheSizeLimitIsReadButNeverTruncated) {
    // The first loop stops 50 to 100 bytes below 1 MiB, since a filler line is 51 bytes. The 205
    // bytes of the cut line therefore cross the mark, and late lies wholly beyond it. The last
    // loop fills up to 1.5 MiB.
    std::string big = "[S]\nk=1\n";
    while (big.size() < (1u << 20) - 100)
        big += "; filler filler filler filler filler filler filler\n";
    big += "cut=" + std::string(200, 'c') + "\n";  // straddles the 1 MiB mark
    big += "late=1\n";
    while (big.size() < (3u << 19)) big += "; more filler\n";
    config.write(big);
    char buf[300];
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, kIni), 1u);
    // 4 is the length of the default "none": the line cut by the limit is dropped whole, so no
    // shortened run of c comes back.
    EXPECT_EQ(GetPrivateProfileString("S", "cut", "none", buf, sizeof buf, kIni), 4)
        << "a value read cut short";
    EXPECT_EQ(GetPrivateProfileInt("S", "late", 0, kIni), 0u);
    // Only the first MiB is known to the editor, so writing its result back would lose the rest;
    // changing a key and adding a section are both refused.
    EXPECT_EQ(WritePrivateProfileString("S", "k", "2", kIni), FALSE);
    EXPECT_EQ(WritePrivateProfileString("T", "new", "2", kIni), FALSE);
    // Compared inside EXPECT_TRUE, so that a failure does not print more than a megabyte of text.
    EXPECT_TRUE(config.read() == big) << "the file changed";
}

TEST_F(ProfileWrite, WriteThatWouldPassTheSizeLimitIsRefused) {
    std::string near = "[S]\n";
    // The 13 taken off are the 10 bytes to leave free and the 3 of "k=" and the line ending: 4 + 2
    // + (1048576 - 17) + 1 = 1048566.
    near +=
        "k=" + std::string((1u << 20) - near.size() - 13, 'x') + "\n";  // 10 bytes below the limit
    ASSERT_EQ(near.size(), (1u << 20) - 10);
    config.write(near);
    // "j=0123456789\n" is 13 bytes and only 10 are free, so the file would end 3 bytes over the
    // limit.
    EXPECT_EQ(WritePrivateProfileString("S", "j", "0123456789", kIni), FALSE);
    EXPECT_TRUE(config.read() == near) << "the file changed";
    EXPECT_EQ(WritePrivateProfileString("S", "j", "1", kIni), TRUE);  // "j=1\n" fits
}

TEST_F(ProfileWrite, NulBytesAreReadSafelyAndKept) {
    // The s suffix keeps the NULs in the string; without it the text would end after "ab".
    const std::string before = "[S]\nk=ab\0cd\n\0\0\0\n[T]\nx=1\n"s;
    config.write(before);
    char buf[30];
    GetPrivateProfileString("S", "k", "", buf, 30, kIni);
    // The reader hands out a C string, so the value ends at its NUL, though the bytes after it
    // stay in the file.
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(GetPrivateProfileInt("T", "x", 0, kIni), 1u);
    EXPECT_EQ(WritePrivateProfileString("T", "y", "2", kIni), TRUE);
    // x=1 is the last key of the last section, so the new line lands at the very end and all bytes
    // before it have to be the same.
    EXPECT_EQ(config.read(), before + "y=2\n");
}

}  // namespace
