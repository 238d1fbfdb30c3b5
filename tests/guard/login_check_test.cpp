// The holder's login check against a real PAM stack without root: pam_wrapper points the
// service "sweetsav" at files of the test's own, with pam_matrix and a module that misbehaves.
// The program runs itself again under pam_wrapper when it was not started so.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "guard/login_check.h"
#include "lockcore/channel.h"

using lockcore::channel::CheckFailed;
using lockcore::channel::CheckRight;
using lockcore::channel::CheckWrong;

namespace {

// Beyond code page 1252, and longer than the saver's own passwords may be.
const std::string kLogin = "Candy\xE2\x99\xA5\xE6\x84\x9B hearts, twenty-one and more";

std::string Dir() { return getenv("PAM_WRAPPER_SERVICE_DIR"); }
std::string User() { return getpwuid(getuid())->pw_name; }

void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// The service file for this case; nullptr removes it.
void Service(const char *text) {
    std::string path = Dir() + "/sweetsav";
    if (!text) {
        std::filesystem::remove(path);
        return;
    }
    std::string s = text;
    for (std::string from : {"MATRIX", "MODULE", "PASSDB", "DIR"}) {
        std::string to = from == "MATRIX"   ? std::string(SWEETSAV_PAM_MATRIX)
                         : from == "MODULE" ? std::string(SWEETSAV_PAM_TEST_MODULE)
                         : from == "PASSDB" ? Dir() + "/passdb"
                                            : Dir();
        for (std::size_t at; (at = s.find(from)) != std::string::npos;)
            s.replace(at, from.size(), to);
    }
    WriteFile(path, s);
}

// A named pipe for the module to wait on, outside the service folder (pam_wrapper copies that
// folder's files, and would read the pipe).
std::string Fifo() {
    std::string path = Dir() + "-fifo";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
}
void RemoveFifo(const std::string &path) { std::filesystem::remove(path); }

// The pipe opened for writing once the module has opened it to wait; -1 when the check ended
// first (the child died on its way) or nothing came within half a minute.
int OpenWhenTheModuleWaits(const std::string &fifo, const LoginCheck &c) {
    for (int tries = 0; tries < 30000; ++tries) {
        int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0 || errno != ENXIO) return w;
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 1) != 0) return -1;
    }
    return -1;
}

// Waits for the answer as the holder's loop would: poll, then finish.
uint8_t Answer(LoginCheck &c) {
    pollfd p{c.fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 30000), 1) << "no answer";
    return login_check_finish(c);
}

uint8_t Check(const std::string &entry) {
    LoginCheck c;
    if (!login_check_start(7, entry, c)) return 0xFF;
    EXPECT_EQ(c.serial, 7u);
    return Answer(c);
}

constexpr char kMatrix[] =
    "auth required MATRIX passdb=PASSDB\naccount required MATRIX passdb=PASSDB\n";

TEST(LoginCheck, AnswersWhatTheStackSays) {
    WriteFile(Dir() + "/passdb", User() + ":" + kLogin + ":sweetsav\n");
    struct Case {
        const char *name;
        const char *service;  // nullptr: no service file at all
        std::string entry;
        uint8_t expected;
    } cases[] = {
        {"the login password", kMatrix, kLogin, CheckRight},
        {"another password", kMatrix, "Candy hearts", CheckWrong},
        {"the login password in other letters", kMatrix,
         "CANDY\xE2\x99\xA5\xE6\x84\x9B HEARTS, TWENTY-ONE AND MORE", CheckWrong},
        {"the empty entry", kMatrix, "", CheckWrong},
        // PAM would be handed only what comes before the zero, which is no typed entry.
        {"the login password, a zero and more", kMatrix, kLogin + std::string(1, '\0') + "x",
         CheckWrong},
        {"no service file", nullptr, kLogin, CheckFailed},
        {"no password database",
         "auth required MATRIX passdb=DIR/missing\n"
         "account required MATRIX passdb=DIR/missing\n",
         kLogin, CheckFailed},
        {"a module that cannot check", "auth required MODULE unavail\n", kLogin, CheckFailed},
        {"a checker that crashes", "auth required MODULE crash\n", kLogin, CheckFailed},
        {"an account that may not log in",
         "auth required MATRIX passdb=PASSDB\naccount required MODULE expired\n", kLogin,
         CheckFailed},
    };
    for (const Case &c : cases) {
        Service(c.service);
        EXPECT_EQ(Check(c.entry), c.expected) << c.name;
    }
}

TEST(LoginCheck, AHolderThatIgnoresItsChildrenStillGetsTheAnswer) {
    // A holder may reap every child itself, or ignore SIGCHLD; the answer comes by the pipe.
    WriteFile(Dir() + "/passdb", User() + ":" + kLogin + ":sweetsav\n");
    Service(kMatrix);
    signal(SIGCHLD, SIG_IGN);
    EXPECT_EQ(Check(kLogin), CheckRight);
    EXPECT_EQ(Check("wrong"), CheckWrong);
    signal(SIGCHLD, SIG_DFL);
}

TEST(LoginCheck, TheCallerNeverWaitsForPam) {
    // The module waits for the test before it refuses, then asks PAM for a minute's delay.
    std::string fifo = Fifo();
    Service(("auth required MODULE wait=" + fifo + " delay=60000000\n").c_str());
    LoginCheck c;
    ASSERT_TRUE(login_check_start(1, "wrong", c));
    pollfd p{c.fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the start returned before PAM had answered";
    int w = OpenWhenTheModuleWaits(fifo, c);
    ASSERT_GE(w, 0) << "the module never came to wait";
    ASSERT_EQ(write(w, "x", 1), 1);
    close(w);
    // PAM's delay of a minute is taken over: the refusal comes as soon as the module gives it.
    EXPECT_EQ(Answer(c), CheckWrong);
    RemoveFifo(fifo);
}

TEST(LoginCheck, ACheckGivenUpLeavesNothingBehind) {
    std::string fifo = Fifo();
    Service(("auth required MODULE wait=" + fifo + "\n").c_str());
    for (bool by_finish : {false, true}) {
        LoginCheck c;
        ASSERT_TRUE(login_check_start(2, "entry", c));
        pid_t pid = c.pid;
        int fd = c.fd;
        // Finishing before the answer is there gives the check up too, as a failure.
        if (by_finish)
            EXPECT_EQ(login_check_finish(c), CheckFailed);
        else
            login_check_cancel(c);
        EXPECT_EQ(c.pid, -1);
        EXPECT_EQ(c.fd, -1);
        EXPECT_EQ(kill(pid, 0), -1) << "the child is gone and reaped";
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
        login_check_cancel(c);  // harmless a second time
    }
    RemoveFifo(fifo);
}

// Runs a command of the system's (no shell, a plain environment), with `input` on its standard
// input; its exit status.
int RunCommand(std::vector<const char *> argv, const std::string &input = "") {
    int in[2];
    if (pipe(in) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        argv.push_back(nullptr);
        // Not through pam_wrapper: the command's own PAM service lies in the system's folder.
        const char *env[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", nullptr};
        execve(argv[0], const_cast<char *const *>(argv.data()), const_cast<char *const *>(env));
        _exit(127);
    }
    close(in[0]);
    // A command that does not read its input sees it end; its status says what it made of it.
    ssize_t written = input.empty() ? 0 : write(in[1], input.data(), input.size());
    (void)written;
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The system's own stack (pam_unix through the common files, as the installed service file
// says), for a user of the test's own who checks their own password, as a holder does: pam_unix
// then asks its setgid helper and waits for it, here with SIGCHLD ignored as a holder may have
// it. Needs root to make the user (removed at the end), and is skipped without.
TEST(LoginCheck, TheSystemsStackChecksTheUsersOwnPassword) {
    if (geteuid() != 0 || access("/etc/pam.d/common-auth", R_OK) != 0 ||
        access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/sbin/chpasswd", X_OK) != 0)
        GTEST_SKIP() << "needs root, useradd, chpasswd and Debian's common PAM files";
    const std::string user = "swpam" + std::to_string(getpid());
    const std::string password = "S\xC3\xBC\xC3\x9F\xE2\x99\xA5 hearts";
    ASSERT_EQ(RunCommand({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin",
                          user.c_str()}),
              0);
    struct Cleanup {
        std::string user;
        ~Cleanup() { RunCommand({"/usr/sbin/userdel", user.c_str()}); }
    } cleanup{user};
    ASSERT_EQ(RunCommand({"/usr/sbin/chpasswd"}, user + ":" + password + "\n"), 0);

    // The service file as installed, and the system's common files beside it, readable by the
    // user (pam_wrapper reads PAM's files from this folder only).
    std::filesystem::copy_file(SWEETSAV_PAM_SERVICE, Dir() + "/sweetsav",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char *f : {"common-auth", "common-account"})
        std::filesystem::copy_file(std::string("/etc/pam.d/") + f, Dir() + "/" + f,
                                   std::filesystem::copy_options::overwrite_existing);
    chmod(Dir().c_str(), 0755);
    for (const char *f : {"sweetsav", "common-auth", "common-account"})
        chmod((Dir() + "/" + f).c_str(), 0644);

    struct passwd *pw = getpwnam(user.c_str());
    ASSERT_NE(pw, nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
            _exit(20);
        signal(SIGCHLD, SIG_IGN);  // as a holder may have it
        struct {
            std::string entry;
            uint8_t expected;
        } cases[] = {{password, CheckRight},
                     {"S\xC3\xBC\xC3\x9F\xE2\x99\xA5 HEARTS", CheckWrong},
                     {"", CheckWrong}};
        int i = 0;
        for (const auto &c : cases) {
            ++i;
            LoginCheck check;
            if (!login_check_start(3, c.entry, check)) _exit(30 + i);
            pollfd p{check.fd, POLLIN, 0};
            if (poll(&p, 1, 30000) != 1) _exit(40 + i);
            uint8_t got = login_check_finish(check);
            if (got != c.expected) _exit(50 + 3 * i + got);
        }
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    chmod(Dir().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    // 5x: case (x - 2) / 3 answered (x - 2) % 3; 4x: no answer; 3x: no start; 20: no user.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// Runs itself again with pam_wrapper in front of PAM and a service folder of its own, and
// removes that folder at the end.
int main(int argc, char **argv) {
    const char *wrapped = getenv("PAM_WRAPPER");
    if (!wrapped || std::string(wrapped) != "1") {
        char dir[] = "/tmp/sweetsav-pam-XXXXXX";
        if (!mkdtemp(dir)) return 1;
        setenv("LD_PRELOAD", SWEETSAV_PAM_WRAPPER, 1);
        setenv("PAM_WRAPPER", "1", 1);
        setenv("PAM_WRAPPER_SERVICE_DIR", dir, 1);
        // pam_wrapper's copies of the service files in this run's folder, not in one under
        // /tmp that another run at the same time could be handed.
        setenv("PAM_WRAPPER_RUNTIME_DIR", dir, 1);
        setenv("SWEETSAV_PAM_TEST_OWNS_DIR", "1", 1);
        // Under the address checker, its runtime no longer comes first; pam_wrapper replaces
        // none of the functions it watches.
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS",
               (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
        execv("/proc/self/exe", argv);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (getenv("SWEETSAV_PAM_TEST_OWNS_DIR")) {
        std::error_code ec;
        std::filesystem::remove_all(Dir(), ec);
    }
    return rc;
}
