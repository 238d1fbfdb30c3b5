// Reading a settings file without surprises: only a regular file, never blocking, at most 1 MiB.
// The profile and the holder of the screen read control.ini through this one reader.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace lockcore {

// Reads look at no more than this; a write never makes a file larger, nor touches one that is.
inline constexpr std::size_t kMaxFileSize = 1 << 20;

enum class FileState {
    ok,        // a regular file, read
    missing,   // no such file
    unusable,  // a folder, a device, unreadable, or a read error
};

struct FileText {
    FileState state = FileState::missing;
    // The bytes read. Of a file over the limit only the first kMaxFileSize bytes are kept, and of
    // those only whole lines, so no value is read cut short.
    std::string text;
    bool over_limit = false;
    int error = 0;        // why the file is missing or unusable (an errno value)
    struct stat info {};  // of the file read, when state is ok
};

// Opens name relative to the folder descriptor (AT_FDCWD for a path); never blocks on a FIFO.
FileText read_file_at(int folder_fd, const char *name);

}  // namespace lockcore
