// The INI text editor and listing, on lockcore's line scanner, which also serves every lookup.
// The rules are listed in lockcore/ini.h and ini_file.h.
#include "platform/profile/ini_file.h"

#include "lockcore/ini.h"

namespace plat::profile {

namespace {

using lockcore::ini::for_each_line;
using lockcore::ini::Line;
using lockcore::ini::LineKind;
using lockcore::ini::same_name;
using lockcore::ini::trim;

// Empty when the line is the last one and the text stops without a line break; ini_set tests for
// that before it appends after a line.
std::string_view ending_of(std::string_view text, const Line &line) {
    return text.substr(line.content_end, line.end - line.content_end);
}

// The lf > 0 test covers a text that begins with LF, where no byte stands before it. "a\r\nb\n"
// gives CR LF, since only the first break counts.
std::string_view first_ending(std::string_view text) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return "\n";
    return (lf > 0 && text[lf - 1] == '\r') ? "\r\n" : "\n";
}

}  // namespace

std::string_view ini_stored_value(std::string_view value) {
    // The explicit length 3 keeps the NUL in the set, which a plain literal would end at. " a b
    // \r\nx=1" becomes "a b".
    return trim(value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3))));
}

bool ini_valid_section(std::string_view section) {
    // An empty name passes.
    return section.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool ini_valid_key(std::string_view key) {
    std::string_view k = trim(key);
    // The empty test comes first because front() on an empty view is undefined.
    return !k.empty() && k.front() != '[' && k.front() != ';' &&
           k.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

std::optional<std::string_view> ini_find(std::string_view text, std::string_view section,
                                         std::string_view key) {
    return lockcore::ini::find_value(text, section, key);
}

std::vector<IniEntry> ini_entries(std::string_view text) {
    std::vector<IniEntry> entries;
    for_each_line(text, [&](const Line &line, std::optional<std::string_view> current) {
        if (current && line.kind == LineKind::key)
            entries.push_back({*current, line.name, line.value});
        return true;
    });
    return entries;
}

// One scan settles which of three edits is made: replace a value, insert after the anchor, or
// append a section. When the result equals the input, write_value replaces no file.
std::optional<std::string> ini_set(std::string_view text, std::string_view section,
                                   std::string_view key, std::string_view value) {
    if (!ini_valid_section(section) || !ini_valid_key(key)) return std::nullopt;
    section = trim(section);
    key = trim(key);
    value = ini_stored_value(value);

    std::optional<Line> match;   // the first line of the key
    std::optional<Line> anchor;  // the line a new key goes after
    bool in_section = false, first_section_done = false;
    Line last;
    for_each_line(text, [&](const Line &line, std::optional<std::string_view> current) {
        last = line;
        if (line.kind == LineKind::section) {
            // Later sections of the same name are still searched for the key but no longer move
            // the anchor. With [a] x=1, [b], [a] y=2, setting y edits the second [a], while a new
            // z goes after x=1.
            if (in_section) first_section_done = true;
            in_section = same_name(*current, section);
            if (in_section && !anchor) anchor = line;
        }
        if (!in_section) return true;
        if (line.kind == LineKind::key) {
            if (same_name(line.name, key)) {
                match = line;
                // Stopping here makes the first duplicate win; last is then not the final line,
                // but only the path without match or anchor reads it.
                return false;
            }
            if (!first_section_done) anchor = line;
        }
        return true;
    });

    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (match) {
        out.append(text.substr(0, match->value_begin));
        out.append(value);
        out.append(text.substr(match->content_end));
        return out;
    }
    if (anchor) {
        std::string_view eol = ending_of(text, *anchor);
        out.append(text.substr(0, anchor->end));
        // Without a break the new key would run on from the anchor's text: "[a]\nx=1" with y=2
        // becomes "[a]\nx=1\ny=2\n".
        if (eol.empty()) {
            eol = first_ending(text);
            out.append(eol);
        }
        out.append(key).append("=").append(value).append(eol);
        out.append(text.substr(anchor->end));
        return out;
    }
    std::string_view eol = first_ending(text);
    out.append(text);
    if (!text.empty()) {
        // The first ending closes an unfinished line, the second makes the blank one: "x=1" gains
        // two breaks before the header, "x=1\n" one.
        if (ending_of(text, last).empty()) out.append(eol);
        if (!last.blank) out.append(eol);
    }
    out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    return out;
}

}  // namespace plat::profile
