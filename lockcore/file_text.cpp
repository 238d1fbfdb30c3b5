// The settings file's bytes: a regular file only, opened without blocking, read up to the limit.
#include "lockcore/file_text.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace lockcore {

namespace {

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

FileText read_file_at(int folder_fd, const char *name) {
    FileText out;
    Fd fd{::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (fd.fd < 0) {
        out.error = errno;
        out.state = errno == ENOENT ? FileState::missing : FileState::unusable;
        return out;
    }
    out.state = FileState::unusable;
    if (::fstat(fd.fd, &out.info) != 0) {
        out.error = errno;
        return out;
    }
    if (!S_ISREG(out.info.st_mode)) {
        out.error = S_ISDIR(out.info.st_mode) ? EISDIR : EINVAL;
        return out;
    }

    // One byte past the limit tells a file over it from one exactly at it.
    std::size_t want = kMaxFileSize + 1, have = 0;
    std::size_t hint = static_cast<std::size_t>(out.info.st_size);
    out.text.resize(hint < want ? hint + 1 : want);
    for (;;) {
        if (have == out.text.size()) {
            if (have >= want) break;
            out.text.resize(std::min(want, have * 2 + 4096));
        }
        ssize_t n = ::read(fd.fd, out.text.data() + have, out.text.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = errno;
            out.text.clear();
            return out;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.text.resize(have);
    if (have > kMaxFileSize) {
        out.over_limit = true;
        out.text.resize(kMaxFileSize);
        std::size_t lf = out.text.rfind('\n');
        out.text.resize(lf == std::string::npos ? 0 : lf + 1);
    }
    out.state = FileState::ok;
    return out;
}

}  // namespace lockcore
