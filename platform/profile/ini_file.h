// Internal to platform/profile: the INI text lookup and editor, pure functions on a file's bytes.
// No I/O happens here, so the tests and the fuzz target drive it directly.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reading rules are lockcore's (lockcore/ini.h), the one reader that the holder of the screen
// uses too. Writing adds these:
// - Setting a key rewrites only the value of its first matching line. A new key goes directly
//   after the last key line of the first section of that name (or after its header when it has
//   none), so comments and blank lines after that line stay after it. A new section goes at the
//   end of the file, after a blank line unless the file already ends with one.
// - A new line takes the line ending of the line it follows; when that one has none, the ending
//   of the file's first line (or LF in a file without any) is used, and also added to it.
// - Everything else in the file is kept byte for byte.
namespace plat::profile {

// The value of key in section, or nullopt when the section or the key is missing.
std::optional<std::string_view> ini_find(std::string_view text, std::string_view section,
                                         std::string_view key);

// The text with key set to value in section, creating the key or the section as needed.
// The value is cut at its first CR, LF or NUL and trimmed (ini_stored_value), so it can never
// start a line of its own. nullopt when the section or key cannot be written (ini_valid_*).
std::optional<std::string> ini_set(std::string_view text, std::string_view section,
                                   std::string_view key, std::string_view value);

// What a value becomes in the file, and so what it reads back as.
std::string_view ini_stored_value(std::string_view value);

// A section name can be stored when it holds no ']', CR, LF or NUL.
bool ini_valid_section(std::string_view section);
// A key can be stored when, trimmed, it is not empty, holds no '=', CR, LF or NUL, and does not
// begin with '[' or ';' (that line would read as a section or a comment).
bool ini_valid_key(std::string_view key);

// One key line as read, in file order; duplicates included.
struct IniEntry {
    std::string_view section, key, value;
};
std::vector<IniEntry> ini_entries(std::string_view text);

}  // namespace plat::profile
