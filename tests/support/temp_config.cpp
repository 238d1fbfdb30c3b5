// The per-test configuration folder: made with mkdtemp, removed with everything in it, even
// when a test left parts of it read-only.
#include "tests/support/temp_config.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace sweet_test {

namespace fs = std::filesystem;

namespace {

// Opens every folder up again so that a test's read-only folder cannot stop the clean-up.
void make_removable(const fs::path &dir) {
    // Errors go into ec and are dropped, since this runs from a destructor, which must not throw.
    // The chmod comes before the listing because a folder without read permission cannot be
    // listed.
    std::error_code ec;
    ::chmod(dir.c_str(), 0700);
    // is_directory follows links, so links are left out; otherwise the chmod could reach folders
    // outside the temporary one.
    for (const auto &entry : fs::directory_iterator(dir, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) make_removable(entry.path());
}

}  // namespace

TempConfig::TempConfig() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/sweetsav-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
        return;
    }
    root_ = buf.data();
    home_ = root_ + "/config";
    ::mkdir(home_.c_str(), 0700);
    // Stays nullopt when the variable was not set, which the destructor tells apart from a
    // variable set to nothing.
    if (const char *old = std::getenv("XDG_CONFIG_HOME")) saved_xdg_ = old;
    ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
}

TempConfig::~TempConfig() {
    if (saved_xdg_)
        ::setenv("XDG_CONFIG_HOME", saved_xdg_->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // The root is empty when the constructor could not make the folder, and then there is nothing
    // to remove.
    if (root_.empty()) return;
    make_removable(root_);
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TempConfig::write(const std::string &bytes, const std::string &name) const {
    ::mkdir(folder().c_str(), 0700);
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path(name);
}

std::optional<std::string> TempConfig::read(const std::string &name) const {
    std::error_code ec;
    if (!fs::is_regular_file(path(name), ec)) return std::nullopt;
    std::ifstream in(path(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    // An empty file gives an empty string, not nullopt, so a test can tell it from an absent one.
    s << in.rdbuf();
    return s.str();
}

int run_unprivileged(const TempConfig &config, const std::function<int()> &fn) {
    constexpr uid_t kNobody = 65534;
    // Only root can give files away, so this is done before the child drops its rights. lchown
    // changes a link itself, not its target.
    if (::geteuid() == 0) {
        std::error_code ec;
        ::chown(config.root().c_str(), kNobody, kNobody);
        for (const auto &entry : fs::recursive_directory_iterator(config.root(), ec))
            ::lchown(entry.path().c_str(), kNobody, kNobody);
    }
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The groups go first, because after setuid the process may no longer change them. Exit
        // code 255 is kept for failure, so a result of 300 from fn is cut to 254. _exit also skips
        // the destructors, so the child does not remove the folder its parent still uses.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(255);
        ::_exit(std::min(fn(), 254) & 0xFF);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // With WNOHANG, 0 means the child is still running, which lets the loop watch the deadline.
    // After a kill the second wait collects the child, so no zombie is left.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

}  // namespace sweet_test
