// The runner's hand-over of every top-level run to the holder of the screen, tried on a copy of
// sweetsav that has no holder beside it: a second run ends quietly with 0 while the first holds
// the lock, a protected run on Wayland says so with 3, and otherwise the run says that the
// holder cannot be started (1 without protection, 3 with it); a crafted SWEETSAV_HOLDER_FD
// takes the same way, never a run without the holder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

namespace {

struct Outcome {
    int code = -1;
    std::string err;
};

class Handover : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((home.path() + "/bin").c_str(), 0700);
        copy = home.path() + "/bin/sweetsav";
        std::filesystem::copy_file(sweet_test::build_path("sweetsav"), copy);
        chmod(copy.c_str(), 0755);
    }
    void Settings(bool protect) {
        home.write_settings(protect ? "PWProtected=1\n" : "PWProtected=0\n");
    }
    // Runs the copy with "/s"; fd3: a descriptor to hand over as 3 (else none is open there).
    Outcome Run(std::map<std::string, std::string> env, int fd3 = -1) {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            dup2(err[1], 2);
            if (fd3 == 3) {
                fcntl(3, F_SETFD, 0);
            } else if (fd3 >= 0) {
                if (dup2(fd3, 3) != 3) _exit(126);
            } else {
                close(3);
            }
            unsetenv("SWEETSAV_HOLDER_FD");
            home.export_env();
            for (const auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            execl(copy.c_str(), copy.c_str(), "/s", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(err[1]);
        Outcome o;
        char buf[512];
        ssize_t n;
        while ((n = read(err[0], buf, sizeof buf)) > 0) o.err.append(buf, static_cast<size_t>(n));
        close(err[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return o;
    }
    static int Lines(const std::string &s) {
        return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }

    sweet_test::SaverHome home;
    std::string copy;
};

TEST_F(Handover, WithoutTheHolderARunSaysSoOnOneLine) {
    struct Case {
        bool protect;
        int code;
        const char *says;
    } cases[] = {
        {false, 1, "sweetsav-guard cannot be started"},
        {true, 3, "password protection is on, but the screen could not be locked"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protect ? "protected" : "unprotected");
        Settings(c.protect);
        Outcome o = Run({});
        EXPECT_EQ(o.code, c.code) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(Lines(o.err), 1) << o.err;
    }
}

TEST_F(Handover, ASecondRunEndsQuietlyAndWaylandWithAPasswordGoesToTheHolder) {
    // A Wayland session is the holder's to lock: without it, the run says it could not lock.
    Settings(true);
    Outcome wayland = Run({{"WAYLAND_DISPLAY", "wayland-0"}});
    EXPECT_EQ(wayland.code, 3);
    EXPECT_NE(wayland.err.find("password protection is on, but the screen could not be locked"),
              std::string::npos)
        << wayland.err;
    EXPECT_EQ(Lines(wayland.err), 1) << wayland.err;

    // The first run's lock, held here: a second one ends at once, with 0 and nothing said. Its
    // name is the display's (the Wayland socket's), so it is the one the run above left.
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(home.run()))
        if (e.path().extension() == ".lock") left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u) << "the run above took one lock";
    int lock = open(left[0].c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    for (bool protect : {false, true}) {
        Settings(protect);
        Outcome second = Run({{"WAYLAND_DISPLAY", "wayland-0"}});
        EXPECT_EQ(second.code, 0) << second.err;
        EXPECT_EQ(second.err, "");
    }
    close(lock);
}

// Whoever sets the variable cannot make a run the drawing process: without a packet socket to
// the parent as descriptor 3, it is a top-level run, which goes to the holder (here: missing).
TEST_F(Handover, ACraftedHolderDescriptorIsATopLevelRun) {
    int file = open("/dev/null", O_RDWR | O_CLOEXEC);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    struct Case {
        const char *what, *value;
        int fd3;
    } cases[] = {
        {"descriptor 3 a file", "3", file},
        {"descriptor 3 a stream socket", "3", sv[0]},
        {"nothing open as 3", "3", -1},
        {"another descriptor named", "4", file},
        {"empty", "", file},
    };
    for (bool protect : {false, true}) {
        Settings(protect);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (protect ? ", protected" : ""));
            Outcome o = Run({{"SWEETSAV_HOLDER_FD", c.value}}, c.fd3);
            EXPECT_EQ(o.code, protect ? 3 : 1) << o.err;
            EXPECT_NE(o.err.find("sweetsav-guard"), std::string::npos) << o.err;
            EXPECT_EQ(Lines(o.err), 1) << o.err;
        }
    }
    close(file);
    close(sv[0]);
    close(sv[1]);
}

}  // namespace
