// The instance lock: one running saver per display of a user. The kernel drops a flock when its
// holder dies, so a crashed saver never blocks the next start.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/display_name.h"
#include "platform/core/window_internal.h"
#include "platform/session/session.h"

namespace plat {

static std::string lock_path(const char *name) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (runtime && runtime[0] == '/') {
        dir = runtime;
    } else {
        dir = "/tmp/sweetsav-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
        struct stat st;
        // Someone else's folder of that name is no place for our lock, nor one that others may
        // write in, where they could put a file of their own in its place.
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return {};
    }
    // Each display has a lock of its own: a user may have a saver on a second display (another
    // seat, a remote session) while one runs on the first. No display: one lock for them all.
    std::string display = display_lock_part();
    return dir + "/" + name + (display.empty() ? "" : "." + display) + ".lock";
}

namespace {
// The lock the session holds: let go (the descriptor closed) when the session ends.
struct InstanceLock {
    int fd = -1;
    InstanceLock() = default;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock() {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

int instance_lock_fd() {
    InstanceLock *lock = session().find_state<InstanceLock>();
    return lock ? lock->fd : -1;
}

HINSTANCE acquire_instance_lock(const char *name) {
    int &fd = session().state<InstanceLock>().fd;
    if (fd >= 0) return 0;
    std::string path = lock_path(name);
    if (path.empty()) return 0;
    int f = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f < 0) return 0;  // no lock to be had: run as the only copy
    if (flock(f, LOCK_EX | LOCK_NB) != 0) {
        close(f);
        return 1;
    }
    fd = f;
    return 0;
}

}  // namespace plat
