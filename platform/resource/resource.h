// The program's resources (string table, dialog templates, icons, help text), carried inside the
// binary as text files from resources/ and parsed on first use.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::resource {

struct EmbeddedFile {
    const char *name;
    const unsigned char *data;
    std::size_t size;
};
extern const EmbeddedFile embedded_files[];  // ends with a null name

// The text of an embedded file, by name (for example "help.txt").
std::optional<std::string_view> file(std::string_view name);

// Reads a quoted string with C-style escapes (\n, \t, \", \\) starting at s[pos] == '"';
// pos is left after the closing quote.
std::optional<std::string> parse_quoted(std::string_view s, std::size_t &pos);

// A string of the string table, or nullopt.
std::optional<std::string> string(unsigned id);

}  // namespace plat::resource
