// Profile (INI) files and the text helpers of the platform stand-in.
// A bare file name such as "control.ini" lives in $XDG_CONFIG_HOME/sweetsav/ (else ~/.config/sweetsav/).
#pragma once
#include "platform/types.h"
#include <string>

// Sections and keys match without regard to case (as lstrcmpi); the first matching key wins.
// Values are stored and read without the blanks around them, cut at their first line break.
// A file that is missing, a folder, unreadable or garbage reads as having no keys; of a file over
// 1 MiB only the first MiB is read, and no write touches it. Writes replace the file atomically,
// through a symbolic link in the file it names (mode 0600 when new, else its mode, owner and
// group kept, but a file that holds a stored password loses its group and other bits); a write
// that fails returns 0 and leaves a whole file, the old one unless the failure came after the new
// one was in place. A bare name's folder is made, and its parent, but no folder above those.
// Rules in detail: platform/profile/ini_file.h.

// The key's value read as a 16-bit integer: its leading decimal digits, after an optional '-',
// modulo 2^16 (0 when there are none); the default when the file, section or key is missing.
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, int16_t nDefault, LPCSTR lpFileName);
// Copies the value (or the default) cut to nSize - 1 characters; returns the characters copied.
int16_t GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                LPSTR lpReturnedString, int16_t nSize, LPCSTR lpFileName);
// The same two reads for a caller that must tell a value found from a failed read: non-zero only
// when a whole file (not over 1 MiB) was read and holds the key in the section. On failure the
// value (0) or the empty string is returned, and nothing counts as read.
BOOL GetPrivateProfileIntFound(LPCSTR lpAppName, LPCSTR lpKeyName, UINT *lpValue,
                               LPCSTR lpFileName);
BOOL GetPrivateProfileStringFound(LPCSTR lpAppName, LPCSTR lpKeyName, LPSTR lpReturnedString,
                                  int16_t nSize, LPCSTR lpFileName);
// As GetPrivateProfileString, for text that a person may have typed into the file with an
// editor of today: a value that is valid UTF-8 and holds bytes above 0x7F is read as UTF-8 and
// turned into code page 1252, each character the code page lacks becoming '?'; any other value
// is code page 1252 already and copied as it stands. The cut to nSize - 1 characters comes
// after the conversion. Never for a password's stored form, whose bytes count as they stand.
int16_t GetPrivateProfileText(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                              LPSTR lpReturnedString, int16_t nSize, LPCSTR lpFileName);
// Sets the key's value, creating file, section or key as needed; non-zero on success.
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                               LPCSTR lpFileName);
// As WritePrivateProfileString, for code page 1252 text that GetPrivateProfileText reads back:
// stored as UTF-8 when it holds a character beyond ASCII, so that a file kept in UTF-8 stays so;
// a value already in the file that reads back as the same text is kept byte for byte. Whatever
// it stores reads back through GetPrivateProfileText exactly. Never for a password's stored form.
BOOL WritePrivateProfileText(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                             LPCSTR lpFileName);
// Why the latest WritePrivateProfileString failed: the file it was writing (its links followed)
// in code page 1252 as GetPrivateProfileText reads a value, and the system's text for the
// reason ("Permission denied"). Both empty after a write that succeeded. Each is cut to fit.
void GetProfileWriteError(LPSTR lpszPath, int16_t cbPath, LPSTR lpszReason, int16_t cbReason);

// Text helpers of the Windows ANSI character set (code page 1252).
int16_t lstrcmpi(LPCSTR a, LPCSTR b);
int16_t lstrlen(LPCSTR s);
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
LPSTR AnsiUpper(LPSTR s);
// Formats with "%u", "%d", "%s" and "%%" only, as the program needs; returns the length written.
int16_t wsprintf(LPSTR buf, LPCSTR fmt, ...);
int16_t MulDiv(int16_t a, int16_t b, int16_t c);

namespace plat::profile {
// Where a bare file name is placed; absolute names are used as they stand.
std::string resolve_path(const char *file_name);
}  // namespace plat::profile
