// Internal to platform/profile: reading a profile file safely and replacing it atomically.
// Nothing outside platform/profile (and its tests) includes this.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lockcore/file_text.h"

namespace plat::profile {

// A file is read as the holder of the screen reads it: one reader, one size limit.
using lockcore::FileState;
using lockcore::FileText;
using lockcore::kMaxFileSize;
using lockcore::read_file_at;

// A path as the folder it lies in and its last component.
struct PathParts {
    std::string folder, name;
};
std::optional<PathParts> split_path(const std::string &path);

// Makes the settings folder (mode 0700), and its parent when that is missing, but nothing above:
// a home or a parent of $XDG_CONFIG_HOME that is not there stays missing. False with errno set.
bool make_config_folder(const std::string &folder);

// The path once its symbolic links are followed, so that a file kept elsewhere (a dotfiles
// folder) is replaced where it lies and the link is kept. A link to nothing yet gives the path
// the file will be made at. nullopt, with errno set, for a link loop or an unreadable link.
std::optional<std::string> follow_links(const std::string &path);

// An owned file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&o) noexcept : fd_(o.release()) {}
    UniqueFd &operator=(UniqueFd &&o) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The exclusive advisory lock (flock) that every read-modify-write of a profile file holds.
// It is taken on the folder, not the file: a write replaces the file by rename, so a lock on
// the old file's inode would not exclude a writer that opened the new one, and a lock file of
// its own would leave an extra file behind. Readers take no lock; the rename makes each read see
// either the old file or the new one. Waiting for the lock gives up after a few seconds.
class FolderLock {
  public:
    static std::optional<FolderLock> acquire(const std::string &folder);
    int fd() const { return fd_.get(); }

  private:
    explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// Replaces name in the locked folder with bytes: a temporary file in the same folder is written,
// flushed to disk and renamed over the old file, then the folder is flushed. A new file gets mode
// 0600; a replaced one keeps its permission bits and, where allowed, its owner and group (group
// bits are dropped when the group cannot be kept), except that a private file loses its group
// and other bits. On failure before the rename the old file is untouched and the temporary file
// removed. Returns false on any failure, with errno saying why.
bool replace_file(const FolderLock &folder, const std::string &name, std::string_view bytes,
                  const struct stat *old, bool private_file);

}  // namespace plat::profile
