// The private profile calls: reading an integer or a string of a key, and writing a string.
// Each call reads the file afresh; a write is one locked, atomic read-modify-write.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/profile/ini_file.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_file.h"
#include "platform/profile/text_internal.h"
#include "platform/session/session.h"

namespace plat::profile {

namespace {

// The value of the key, or nullopt when the file (or a usable one), the section or the key is
// missing. A file that is a folder, unreadable or garbage simply has no keys.
// With whole_file, a file over the size limit counts as unreadable instead of being read in part.
std::optional<std::string> lookup(LPCSTR section, LPCSTR key, LPCSTR file,
                                  bool whole_file = false) {
    if (!section || !key) return std::nullopt;
    std::string path = resolve_path(file);
    if (path.empty()) return std::nullopt;
    FileText f = read_file_at(AT_FDCWD, path.c_str());
    if (f.state != FileState::ok || (whole_file && f.over_limit)) return std::nullopt;
    auto value = ini_find(f.text, section, key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Leading decimal digits, after an optional '-', taken modulo 2^16; no digits read as 0.
UINT parse_int(std::string_view s) {
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = (v * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
    }
    return static_cast<UINT>(negative ? (0x10000 - v) & 0xFFFF : v);
}

// Copies a value cut to size - 1 characters, with its terminator; returns the characters copied.
int16_t copy_cut(std::string_view text, LPSTR out, int16_t size) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    // An empty view may have no data at all, and memcpy from null is undefined even for 0 bytes.
    if (n) std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int16_t>(n);
}

// The latest write: the file it wrote, as links resolve, and why it failed (0: it did not).
struct WriteError {
    std::string path;
    int error = 0;
};
WriteError &write_error() { return session().state<WriteError>(); }

bool failed(int error) {
    write_error().error = error ? error : EIO;
    return false;
}

// The screen-saver password of the system lives in every saver's file under [ScreenSaver]
// Password=; a file that holds one, even scrambled, is kept from the group and others.
bool holds_password(std::string_view text) {
    auto stored = ini_find(text, "ScreenSaver", "Password");
    return stored && !stored->empty();
}

// What a text write stores: the value already there when it reads back as the text (an OK that
// changes nothing keeps the file's own bytes, characters the code page lacks included), else
// the text as UTF-8 whenever it holds a character beyond ASCII.
std::string text_to_store(std::string_view current, LPCSTR section, LPCSTR key, LPCSTR value) {
    std::string_view wanted = ini_stored_value(value);
    auto existing = ini_find(current, section, key);
    if (existing && ansi_from_text(*existing) == wanted) return std::string(*existing);
    return text_from_ansi(wanted);
}

// With as_text the value is code page 1252 text and stored as text_to_store says; otherwise its
// bytes are stored as they stand.
bool write_value(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file, bool as_text) {
    write_error() = {};
    std::string path = resolve_path(file);
    write_error().path = path;
    if (path.empty()) return failed(ENOENT);
    auto parts = split_path(path);
    if (!parts) return failed(EINVAL);
    if (!std::strchr(file, '/') && !make_config_folder(parts->folder)) return failed(errno);
    auto target = follow_links(path);
    if (!target) return failed(errno);
    write_error().path = *target;
    parts = split_path(*target);
    if (!parts) return failed(EINVAL);

    auto lock = FolderLock::acquire(parts->folder);
    if (!lock) return failed(errno);
    FileText current = read_file_at(lock->fd(), parts->name.c_str());
    if (current.state == FileState::unusable) return failed(current.error);
    if (current.over_limit) return failed(EFBIG);
    bool exists = current.state == FileState::ok;
    if (exists && ::faccessat(lock->fd(), parts->name.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno);

    std::string text_value = as_text ? text_to_store(current.text, section, key, value) : "";
    auto edited = ini_set(current.text, section, key, as_text ? text_value.c_str() : value);
    if (!edited) return failed(EINVAL);
    if (edited->size() > kMaxFileSize) return failed(EFBIG);
    bool private_file = holds_password(*edited);
    if (exists && *edited == current.text) {
        mode_t mode = current.info.st_mode & 07777;
        if (!private_file || !(mode & 077)) return true;
        if (::fchmodat(lock->fd(), parts->name.c_str(), mode & ~static_cast<mode_t>(077), 0) == 0)
            return true;
        return failed(errno);
    }
    if (!replace_file(*lock, parts->name, *edited, exists ? &current.info : nullptr, private_file))
        return failed(errno);
    return true;
}

}  // namespace

}  // namespace plat::profile

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, int16_t nDefault, LPCSTR lpFileName) {
    auto value = plat::profile::lookup(lpAppName, lpKeyName, lpFileName);
    if (!value) return static_cast<UINT>(nDefault);
    return plat::profile::parse_int(*value);
}

int16_t GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                LPSTR lpReturnedString, int16_t nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize <= 0) return 0;
    auto value = plat::profile::lookup(lpAppName, lpKeyName, lpFileName);
    std::string_view text =
        value ? std::string_view(*value) : std::string_view(lpDefault ? lpDefault : "");
    return plat::profile::copy_cut(text, lpReturnedString, nSize);
}

BOOL GetPrivateProfileIntFound(LPCSTR lpAppName, LPCSTR lpKeyName, UINT *lpValue,
                               LPCSTR lpFileName) {
    auto value = plat::profile::lookup(lpAppName, lpKeyName, lpFileName, true);
    if (lpValue) *lpValue = value ? plat::profile::parse_int(*value) : 0;
    return value ? TRUE : FALSE;
}

BOOL GetPrivateProfileStringFound(LPCSTR lpAppName, LPCSTR lpKeyName, LPSTR lpReturnedString,
                                  int16_t nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize <= 0) return FALSE;
    auto value = plat::profile::lookup(lpAppName, lpKeyName, lpFileName, true);
    plat::profile::copy_cut(value ? std::string_view(*value) : std::string_view(), lpReturnedString,
                            nSize);
    return value ? TRUE : FALSE;
}

int16_t GetPrivateProfileText(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                              LPSTR lpReturnedString, int16_t nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize <= 0) return 0;
    auto value = plat::profile::lookup(lpAppName, lpKeyName, lpFileName);
    std::string text =
        value ? plat::profile::ansi_from_text(*value) : std::string(lpDefault ? lpDefault : "");
    return plat::profile::copy_cut(text, lpReturnedString, nSize);
}

// A null section, key or value (which would delete things on the original platform) is not
// supported and fails. The value is stored trimmed and cut at its first line break.
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                               LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName || !lpString || !lpFileName) return FALSE;
    return plat::profile::write_value(lpAppName, lpKeyName, lpString, lpFileName, false) ? TRUE
                                                                                        : FALSE;
}

BOOL WritePrivateProfileText(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                             LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName || !lpString || !lpFileName) return FALSE;
    return plat::profile::write_value(lpAppName, lpKeyName, lpString, lpFileName, true) ? TRUE
                                                                                       : FALSE;
}

void GetProfileWriteError(LPSTR lpszPath, int16_t cbPath, LPSTR lpszReason, int16_t cbReason) {
    const auto &e = plat::profile::write_error();
    auto copy = [](const std::string &text, LPSTR buf, int16_t size) {
        if (!buf || size <= 0) return;
        std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buf, text.data(), n);
        buf[n] = '\0';
    };
    // File names on Linux are mostly UTF-8; the dialogs show code page 1252.
    copy(e.error ? plat::profile::ansi_from_text(e.path) : std::string(), lpszPath, cbPath);
    // A lock another writer never let go of says EWOULDBLOCK, which reads oddly to a user.
    std::string reason = !e.error                 ? std::string()
                         : e.error == EWOULDBLOCK ? std::string("Another program keeps it locked")
                                                  : std::string(std::strerror(e.error));
    copy(reason, lpszReason, cbReason);
}
