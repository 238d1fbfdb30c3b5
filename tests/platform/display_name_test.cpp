// The display's one name, and the instance lock it keys: every spelling of a display gives the
// same name, two displays never do, and a saver on one display does not keep one off another.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/display_name.h"
#include "platform/core/runtime.h"
#include "platform/session/session.h"
#include "tests/support/temp_dir.h"

namespace {

struct Spelling {
    const char *name, *canonical;
};

TEST(DisplayName, EverySpellingOfAnXDisplayGivesOneName) {
    const Spelling cases[] = {
        // The local display, however it is written.
        {":0", ":0.0"},
        {":0.0", ":0.0"},
        {"unix:0.0", ":0.0"},
        {"unix:0", ":0.0"},
        {"unix/:0", ":0.0"},
        {"unix/somehost:0", ":0.0"},  // the protocol says local: the host is not asked
        {":00.000", ":0.0"},
        {":1", ":1.0"},
        {":0.1", ":0.1"},  // another screen, another saver
        {":12.3", ":12.3"},
        // TCP: a host of its own, even when it is this one.
        {"localhost:0", "localhost:0.0"},
        {"LocalHost:0.0", "localhost:0.0"},
        {"tcp/localhost:0", "localhost:0.0"},
        {"inet6/localhost:0", "localhost:0.0"},
        {"host.example.org:10", "host.example.org:10.0"},
        {"[::1]:2", "::1:2.0"},
        {"::1:2", "::1:2.0"},
        // A protocol the X library does not know stays part of the name.
        {"decnet/host:1", "decnet/host:1.0"},
    };
    for (const Spelling &c : cases)
        EXPECT_EQ(plat::canonical_x11_display(c.name), c.canonical) << "for " << c.name;
}

TEST(DisplayName, WhatIsNoXDisplayNameHasNone) {
    for (const char *name : {"", "0", "host", ":", ":x", ":0.", ":0.x", ":0x", ":0.0.0", ":-1",
                             ": 0", ":1234567890", "unix:", "localhost:.0"})
        EXPECT_EQ(plat::canonical_x11_display(name), "") << "for \"" << name << "\"";
}

TEST(DisplayName, AWaylandDisplayIsItsSocketsPath) {
    struct Case {
        const char *name, *runtime, *canonical;
    };
    const Case cases[] = {
        {"wayland-0", "/run/user/1000", "/run/user/1000/wayland-0"},
        {"wayland-0", "/run/user/1000/", "/run/user/1000/wayland-0"},
        {"/run/user/1000/wayland-0", "/run/user/1000", "/run/user/1000/wayland-0"},
        {"/run/user/1000/wayland-0", "", "/run/user/1000/wayland-0"},
        {"//run//user/1000/./wayland-0", "/elsewhere", "/run/user/1000/wayland-0"},
        {"wayland-1", "/run/user/1000", "/run/user/1000/wayland-1"},
        {"wayland-0", "", ""},               // a relative name needs the runtime folder
        {"wayland-0", "run/user/1000", ""},  // and one that is a path from the root
        {"", "/run/user/1000", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plat::canonical_wayland_display(c.name, c.runtime), c.canonical)
            << "for " << c.name << " in \"" << c.runtime << "\"";
}

// The environment of one case, put back as it was when the case ends.
class DisplayEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *v : kVars) {
            const char *now = std::getenv(v);
            saved_.emplace_back(v, now ? std::optional<std::string>(now) : std::nullopt);
        }
    }
    void TearDown() override {
        for (auto &[k, v] : saved_) v ? setenv(k.c_str(), v->c_str(), 1) : unsetenv(k.c_str());
    }
    static void set(const char *display, const char *wayland, const char *runtime = nullptr) {
        display ? setenv("DISPLAY", display, 1) : unsetenv("DISPLAY");
        wayland ? setenv("WAYLAND_DISPLAY", wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        runtime ? setenv("XDG_RUNTIME_DIR", runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
    }

    static constexpr const char *kVars[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DisplayEnvironment, TheLocksNameSaysWhichDisplayAndIsOneFileName) {
    struct Case {
        const char *display, *wayland, *runtime, *part;
    };
    const Case cases[] = {
        {":0", nullptr, "/run/user/7", "x11-:0.0"},
        {"unix:0.0", "", "/run/user/7", "x11-:0.0"},  // an empty WAYLAND_DISPLAY is none
        {"localhost:0", nullptr, nullptr, "x11-localhost:0.0"},
        {":0", "wayland-1", "/run/user/7", "wayland-%2Frun%2Fuser%2F7%2Fwayland-1"},
        {nullptr, "/tmp/w/wayland-1", nullptr, "wayland-%2Ftmp%2Fw%2Fwayland-1"},
        // What names no display stays itself, with nothing in it that leaves the folder.
        {"../../etc/x", nullptr, nullptr, "x11-..%2F..%2Fetc%2Fx"},
        {"50%", nullptr, nullptr, "x11-50%25"},
        {nullptr, "wayland-0", nullptr, "wayland-wayland-0"},
        {nullptr, nullptr, "/run/user/7", ""},
        {"", "", nullptr, ""},
    };
    for (const Case &c : cases) {
        set(c.display, c.wayland, c.runtime);
        EXPECT_EQ(plat::display_lock_part(), c.part)
            << "for DISPLAY=" << (c.display ? c.display : "(unset)")
            << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)");
    }

    // A socket path too long for a file name is hashed, and two such paths still differ.
    std::string deep = "/" + std::string(300, 'd') + "/wayland-";
    set(nullptr, (deep + "0").c_str());
    std::string first = plat::display_lock_part();
    set(nullptr, (deep + "1").c_str());
    std::string second = plat::display_lock_part();
    EXPECT_LE(first.size(), 200u) << first;
    EXPECT_EQ(first.rfind("wayland-#", 0), 0u) << first;
    EXPECT_EQ(first.find('/'), std::string::npos) << first;
    EXPECT_NE(first, second);
}

// Holds the lock in a child process, as a running saver would, until the object goes.
class Holder {
  public:
    Holder() {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            char c = plat::acquire_instance_lock("sweetsav-display-test") == 0 &&
                             plat::instance_lock_fd() >= 0
                         ? 'y'
                         : 'n';
            (void)!write(ready_[1], &c, 1);
            (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        held_ = read(ready_[0], &c, 1) == 1 && c == 'y';
    }
    ~Holder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
            if (fd >= 0) close(fd);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
    bool held_ = false;
};

// Whether a new saver in this process would see one running: the lock taken in a session of
// its own, and let go with it.
bool another_runs() {
    plat::new_session();
    bool running = plat::acquire_instance_lock("sweetsav-display-test") != 0;
    plat::end_session();
    return running;
}

TEST_F(DisplayEnvironment, ASaverKeepsOthersOffItsDisplayOnly) {
    sweet_test::TempDir runtime;
    ASSERT_FALSE(runtime.path().empty());
    set(":5", nullptr, runtime.path().c_str());
    Holder on_5;
    ASSERT_TRUE(on_5.held());

    for (const char *same : {":5", ":5.0", "unix:5.0", "unix/:5"}) {
        set(same, nullptr, runtime.path().c_str());
        EXPECT_TRUE(another_runs()) << same << " is the display the first saver runs on";
    }
    for (const char *other : {":6", ":5.1", "localhost:5", "otherhost:5"}) {
        set(other, nullptr, runtime.path().c_str());
        EXPECT_FALSE(another_runs()) << other << " is another display";
    }
    set(":5", "wayland-0", runtime.path().c_str());
    EXPECT_FALSE(another_runs()) << "a Wayland session is its own display";

    // A second display's saver runs beside the first, and keeps a third off its own display.
    set(":6", nullptr, runtime.path().c_str());
    Holder on_6;
    EXPECT_TRUE(on_6.held());
    set("unix:6", nullptr, runtime.path().c_str());
    EXPECT_TRUE(another_runs());
}

// The folder in /tmp that stands in for a missing runtime folder is used only when it is the
// user's own and nobody else may write in it. Checked as another user, so that the real user's
// folder is left alone.
TEST_F(DisplayEnvironment, TheStandInFolderMustBeTheUsersAloneToWriteIn) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to act as a user of its own";
    const uid_t uid = 64917;  // no one's: the folder is this test's
    const std::string dir = "/tmp/sweetsav-" + std::to_string(uid);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), uid, uid), 0);

    struct Case {
        mode_t mode;
        bool used;
    };
    for (Case c : {Case{0700, true}, Case{0770, false}, Case{0702, false}, Case{0755, true}}) {
        ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
        pid_t child = fork();
        if (child == 0) {
            if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
            unsetenv("XDG_RUNTIME_DIR");
            setenv("DISPLAY", ":5", 1);
            unsetenv("WAYLAND_DISPLAY");
            plat::new_session();
            // No lock to be had is no reason not to run: 0 either way; a held lock tells.
            if (plat::acquire_instance_lock("sweetsav-display-test") != 0) _exit(3);
            _exit(plat::instance_lock_fd() >= 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.used ? 0 : 1) << "mode " << std::oct << c.mode;
    }
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
