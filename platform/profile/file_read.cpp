// The path helpers of profile files (folders, links) and the owned descriptor that writing uses;
// reading a file is lockcore's (lockcore/file_text.h), shared with the holder of the screen.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/profile/profile_file.h"

namespace plat::profile {

// Closes the descriptor held so far before taking the other's. Without the self check, assigning
// an object to itself would close its descriptor and then keep the closed number.
UniqueFd &UniqueFd::operator=(UniqueFd &&o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

// The caller now has to close the descriptor, since the destructor skips -1. replace_file uses
// this to close the file itself and see whether close failed.
int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

// "/a/b.ini" gives "/a" and "b.ini", "/b.ini" gives "/" and "b.ini", and a bare "b.ini" gives "."
// as its folder. "/a/" has no file name and gives nullopt.
std::optional<PathParts> split_path(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return PathParts{".", path};
    PathParts parts{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
    if (parts.name.empty() || parts.name == "." || parts.name == "..") return std::nullopt;
    return parts;
}

// mkdir that counts a folder already there as made.
static bool make_folder(const std::string &folder) {
    struct stat st;
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

// Makes the folder and at most its direct parent, such as ~/.config and then sweetsav. If anything
// higher up is missing, mkdir fails and errno tells the caller why.
bool make_config_folder(const std::string &folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    auto parts = split_path(folder);
    if (!parts) {
        errno = ENOENT;
        return false;
    }
    if (::stat(parts->folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (!make_folder(parts->folder)) return false;
    }
    return make_folder(folder);
}

// write_value replaces the file by a rename, which would put a plain file where a link stood.
// Resolving the path first makes the rename hit the link's target and leaves the link alone.
std::optional<std::string> follow_links(const std::string &path) {
    std::string at = path;
    // As many links as the kernel itself follows in one path.
    for (int links = 0; links <= 40; ++links) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return at;  // a link to a file not made yet: made there
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return at;
        // Some file systems report size 0 for a link, which then gets a buffer of 256 bytes.
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n < 0) return std::nullopt;
        to.resize(static_cast<std::size_t>(n));
        if (to.empty()) {
            errno = ENOENT;
            return std::nullopt;
        }
        // A relative target counts from the folder of the link, not from the working directory:
        // "/a/x.ini" pointing to "b/y.ini" becomes "/a/b/y.ini".
        if (to.front() != '/') {
            std::size_t slash = at.rfind('/');
            to = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + to;
        }
        at = to;
    }
    // Links that point at each other end up here instead of looping for ever.
    errno = ELOOP;
    return std::nullopt;
}

}  // namespace plat::profile
