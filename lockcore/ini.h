// The one reader of control.ini's text, with the profile's rules: the profile of the stand-in
// finds and edits values through it, and the holder of the screen reads the stored password.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The rules, the same for every read and write:
// - A file is lines ended by LF or CRLF (the last line may have no ending). A line's text ends
//   at its first CR or NUL byte; what follows on that line is never read.
// - A UTF-8 byte order mark at the very start of the file is no part of its first line.
// - Blanks (spaces and tabs) around section names, keys and values are ignored. Values are
//   therefore stored trimmed: a value with leading or trailing blanks reads back without them.
// - "[name]" opens a section; text after the ']' is ignored. A line whose first non-blank is ';'
//   is a comment. "key=value" is a key line (the first '=' splits it; the value may hold '=').
//   Every other line (a '[' without its ']' among them), and every key line before the first
//   section, is kept but means nothing: it neither opens nor closes a section.
// - Section names and keys match without regard to letter case (the mapping of lstrcmpi).
// - The first matching key wins, searching every section of that name in file order.
namespace lockcore::ini {

enum class LineKind { other, section, key };

// One line of the file, by offsets into the text.
struct Line {
    std::size_t begin = 0;        // first byte
    std::size_t content_end = 0;  // where the line ending (LF or CRLF) starts, or the text's end
    std::size_t end = 0;          // after the line ending
    LineKind kind = LineKind::other;
    std::string_view name;        // the section name or the key
    std::string_view value;       // a key's value
    std::size_t value_begin = 0;  // where a key's value starts, after '=' and its blanks
    bool blank = false;           // nothing but blanks
};

// The line that starts at pos.
Line scan_line(std::string_view text, std::size_t pos);

// Calls visit(line, section) for each line in order, section being the name of the section the
// line lies in (a header line lies in its own), or nullopt before the first header.
// visit returns false to stop.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    std::optional<std::string_view> section;
    for (std::size_t pos = 0; pos < text.size();) {
        Line line = scan_line(text, pos);
        if (line.kind == LineKind::section) section = line.name;
        if (!visit(line, section)) return;
        pos = line.end;
    }
}

// Blanks (spaces and tabs) off both ends.
std::string_view trim(std::string_view s);
// Names equal without regard to letter case, by the upper-case map of code page 1252.
bool same_name(std::string_view a, std::string_view b);

// The value of key in section of text already read, or nullopt when the section or the key is
// missing. The caller's names are trimmed first.
std::optional<std::string_view> find_value(std::string_view text, std::string_view section,
                                           std::string_view key);

// Reads the file at path and finds the value there, as the profile's reads that must tell a
// value from a failed read do: true only when a regular file of at most 1 MiB was read whole and
// holds the key in the section. On false, out is left empty. The file's bytes are wiped from
// memory afterwards (it may hold a stored password).
bool read_value(const std::string &path, std::string_view section, std::string_view key,
                std::string &out);

// The stored password as the saver's prompt reads it: "Password" of "[ScreenSaver]" by
// read_value, of which at most PASSWORD_MAX bytes are kept (the prompt's 21-byte buffer).
bool read_stored_form(const std::string &path, std::string &out);

}  // namespace lockcore::ini
