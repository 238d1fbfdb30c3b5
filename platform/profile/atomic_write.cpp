// Replacing a profile file atomically under the folder lock, and the failure hook of the tests.
// The file holds a password's stored form, so a new file is private and a replaced one never wider.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/profile/profile_file.h"
#include "platform/profile/profile_testing.h"
#include "platform/session/session.h"

namespace plat::profile {

namespace {

// The tests' hooks, in the session of the test that set them.
struct Hooks {
    testing::WriteFailure failure = testing::WriteFailure::none;
    // Polls rather than blocks, so a writer that hangs while holding the lock costs the others
    // a bounded wait instead of a hung program. The short first naps keep two busy writers fair.
    std::chrono::milliseconds lock_wait{5000};
};
Hooks &hooks() { return session().state<Hooks>(); }

bool fails_at(testing::WriteFailure step) {
    if (hooks().failure != step) return false;
    errno = EIO;
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    if (fails_at(testing::WriteFailure::during_write)) {
        bytes = bytes.substr(0, bytes.size() / 2);
        (void)!::write(fd, bytes.data(), bytes.size());
        errno = ENOSPC;
        return false;
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Gives the new file the old one's owner and permissions, or 0600 for a new file. When the
// group cannot be kept, the group may differ, so its bits are dropped rather than granted to it.
bool copy_owner_and_mode(int fd, const struct stat *old, bool private_file) {
    if (!old) return ::fchmod(fd, 0600) == 0;
    mode_t mode = old->st_mode & 07777;
    if (private_file) mode &= ~static_cast<mode_t>(077);
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
            struct stat now;
            if (::fstat(fd, &now) != 0) return false;
            if (now.st_gid != old->st_gid) mode &= ~static_cast<mode_t>(070);
        }
    }
    return ::fchmod(fd, mode) == 0;
}

// A fresh name in the folder, hidden, and created exclusively so no other file is touched.
UniqueFd create_temporary(int folder_fd, const std::string &name, std::string &temp_name) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_name =
            "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        int fd = ::openat(folder_fd, temp_name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return UniqueFd(fd);
        if (errno != EEXIST) break;
    }
    temp_name.clear();
    return UniqueFd();
}

}  // namespace

namespace testing {
void fail_writes_at(WriteFailure step) { hooks().failure = step; }
void set_lock_wait(std::chrono::milliseconds wait) { hooks().lock_wait = wait; }
void reset() { hooks() = Hooks{}; }
}  // namespace testing

std::optional<FolderLock> FolderLock::acquire(const std::string &folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + hooks().lock_wait;
    auto nap = std::chrono::microseconds(20);
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return FolderLock(std::move(fd));
        if (errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return std::nullopt;
        }
        std::this_thread::sleep_for(nap);
        nap = std::min(nap * 2, std::chrono::microseconds(500));
    }
}

bool replace_file(const FolderLock &folder, const std::string &name, std::string_view bytes,
                  const struct stat *old, bool private_file) {
    std::string temp_name;
    UniqueFd fd = create_temporary(folder.fd(), name, temp_name);
    if (!fd) return false;
    bool ok = copy_owner_and_mode(fd.get(), old, private_file) && write_all(fd.get(), bytes) &&
              !fails_at(testing::WriteFailure::before_flush) && ::fsync(fd.get()) == 0 &&
              ::close(fd.release()) == 0 && !fails_at(testing::WriteFailure::before_rename) &&
              ::renameat(folder.fd(), temp_name.c_str(), folder.fd(), name.c_str()) == 0;
    if (!ok) {
        int why = errno;
        ::unlinkat(folder.fd(), temp_name.c_str(), 0);
        errno = why;
        return false;
    }
    // The rename is done: the new file is in place. A failed folder flush means it may not yet
    // be on disk, and is reported.
    return !fails_at(testing::WriteFailure::after_rename) && ::fsync(folder.fd()) == 0;
}

}  // namespace plat::profile
