// Durability of profile writes: a write that fails at any step leaves the old file or the new
// one, never a mix or a stray temporary file; concurrent writers lose nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/ini_file.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_testing.h"
#include "tests/support/temp_config.h"

namespace {

using plat::profile::testing::WriteFailure;
using sweet_test::TempConfigTest;

// Writes control.ini through the profile calls while something goes wrong, then checks the raw
// text, the values read back and the names left in the folder. Trouble comes from a failure set at
// a chosen step, a file size limit in a child process, a lock held by the test, or two processes
// writing at once. The failure step and the lock wait are settings shared by the whole process, so
// they stay in force until reset() is called.
constexpr const char *kIni = "control.ini";

// The names come in whatever order the system lists them, so compare the result only with lists of
// at most one name. A folder that cannot be opened gives an empty list.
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

// The default "<missing>" tells an absent key from an empty value. Values longer than 63
// characters are cut.
std::string value_of(const char *section, const char *key) {
    char buf[64];
    GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, kIni);
    return buf;
}

class ProfileDurability : public TempConfigTest {
  protected:
    // Runs even when an assertion ends a test early, so a set failure or a shortened lock wait
    // does not reach the next test.
    void TearDown() override { plat::profile::testing::reset(); }
};

struct FailureCase {
    const char *what;
    WriteFailure step;
    // True only for a failure after the rename: the call still returns FALSE, but readers already
    // see the new file.
    bool new_value_in_place;
};

TEST_F(ProfileDurability, FailedWriteLeavesTheOldFileOrTheNewOne) {
    const FailureCase cases[] = {
        {"disk full while writing", WriteFailure::during_write, false},
        {"flush fails", WriteFailure::before_flush, false},
        {"rename fails", WriteFailure::before_rename, false},
        {"folder flush fails after the rename", WriteFailure::after_rename, true},
    };
    // The comment line and the second section show whether a write disturbs text it was not asked
    // to change.
    const std::string before =
        "; settings\n[ScreenSaver.Sweetsav]\nSpeed=50\n[ScreenSaver]\nPassword=OLD\n";
    for (const auto &c : cases) {
        config.write(before);
        plat::profile::testing::fail_writes_at(c.step);
        EXPECT_EQ(WritePrivateProfileString("ScreenSaver", "Password", "NEW", kIni), FALSE)
            << c.what;
        plat::profile::testing::reset();
        EXPECT_EQ(value_of("ScreenSaver", "Password"), c.new_value_in_place ? "NEW" : "OLD")
            << c.what;
        EXPECT_EQ(value_of("ScreenSaver.Sweetsav", "Speed"), "50") << c.what;
        // The raw text is compared only where the old file must survive byte for byte.
        if (!c.new_value_in_place) {
            EXPECT_EQ(config.read(), before) << c.what;
        }
        EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{"control.ini"})
            << c.what;
    }
}

// The step after the rename is left out, because the file would then exist.
TEST_F(ProfileDurability, FailedFirstWriteLeavesNoFile) {
    for (WriteFailure step :
         {WriteFailure::during_write, WriteFailure::before_flush, WriteFailure::before_rename}) {
        plat::profile::testing::fail_writes_at(step);
        EXPECT_EQ(WritePrivateProfileString("ScreenSaver", "Password", "NEW", kIni), FALSE);
        plat::profile::testing::reset();
        EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{});
    }
}

// A real full disk: the child may write files of at most 64 bytes.
TEST_F(ProfileDurability, FullDiskLeavesTheOldFile) {
    const std::string before = "[S]\nk=old\n";
    config.write(before);
    // The limit is set inside the callback, so that it binds the child and not the test itself.
    // The callback's value says what happened: 0 the write reported failure, 1 it claimed success,
    // 2 the limit could not be set.
    int result = sweet_test::run_unprivileged(config, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The old file has 10 bytes and fits; the new one would have over 200 and does not.
        // SIGXFSZ is ignored above because it would otherwise kill the process instead of letting
        // the write fail.
        rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return WritePrivateProfileString("S", "k", std::string(200, 'n').c_str(), kIni) == FALSE
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0) << "the write did not report its failure";
    EXPECT_EQ(config.read(), before);
    EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{"control.ini"});
}

// Another writer holds the folder's lock and does not let go: the write gives up.
TEST_F(ProfileDurability, WriteGivesUpWhenTheLockIsNeverFree) {
    const std::string before = "[S]\nk=old\n";
    config.write(before);
    // The lock is on the folder, not on control.ini. A flock lock belongs to the opened
    // descriptor, so this one blocks a write even from the same process.
    int dir = ::open(config.folder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::flock(dir, LOCK_EX), 0);
    plat::profile::testing::set_lock_wait(std::chrono::milliseconds(50));
    EXPECT_EQ(WritePrivateProfileString("S", "k", "new", kIni), FALSE);
    ::close(dir);
    EXPECT_EQ(config.read(), before);
    // Closing the descriptor released the lock, so the same write now succeeds.
    EXPECT_EQ(WritePrivateProfileString("S", "k", "new", kIni), TRUE);
}

// Two processes each write 500 keys of their own, one at a time, while this one keeps reading.
// Every write succeeds, none is lost, and every read sees a whole file.
TEST_F(ProfileDurability, TwoWritersLoseNothing) {
    constexpr int kWrites = 500;
    config.write("[Writers]\n");
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                // Writer 0 uses A0 to A499 and writer 1 B0 to B499, each with the value i * 7, so
                // A3 holds 21. Both write to one section, so a writer working from an outdated
                // copy would drop the other's keys.
                std::string key = std::string(1, char('A' + w)) + std::to_string(i);
                if (!WritePrivateProfileString("Writers", key.c_str(),
                                               std::to_string(i * 7).c_str(), kIni))
                    ++failures;
            }
            ::_exit(failures > 250 ? 250 : failures);
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    int status[2] = {0, 0};
    bool done[2] = {false, false};
    std::size_t last_count = 0;
    while (!done[0] || !done[1]) {
        // A writer already collected is skipped, since its process number can no longer be waited
        // for.
        for (int w = 0; w < 2; ++w)
            if (!done[w] && ::waitpid(writers[w], &status[w], WNOHANG) == writers[w])
                done[w] = true;
        auto text = config.read();
        ASSERT_TRUE(text) << "the file vanished while being replaced";
        auto entries = plat::profile::ini_entries(*text);
        // The writers only add keys, so the count may never go down between two reads.
        EXPECT_GE(entries.size(), last_count) << "a read saw fewer keys than the one before";
        last_count = entries.size();
        if (std::chrono::steady_clock::now() > deadline) {
            for (pid_t p : writers) ::kill(p, SIGKILL);
            for (pid_t p : writers) ::waitpid(p, nullptr, 0);
            FAIL() << "the writers did not finish in time";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int w = 0; w < 2; ++w) {
        // A writer killed by a signal has no exit status to read, so this is checked first.
        ASSERT_TRUE(WIFEXITED(status[w]));
        EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "writes that failed in writer " << w;
    }
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kWrites; ++i) {
            std::string key = std::string(1, char('A' + w)) + std::to_string(i);
            EXPECT_EQ(value_of("Writers", key.c_str()), std::to_string(i * 7)) << key;
        }
    EXPECT_EQ(folder_entries(config.folder()), std::vector<std::string>{"control.ini"});
}

}  // namespace
