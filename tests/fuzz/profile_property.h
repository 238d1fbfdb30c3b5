// What must hold for any profile text and any write into it; the fuzz target checks it on
// generated inputs and a CTest replays the seed corpus through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/ini_file.h"
#include "platform/profile/text_internal.h"

namespace sweet_fuzz {

inline std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The file's lines with their endings, for comparing texts line by line.
inline std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// A line ending is LF or CRLF; a CR alone is part of the line.
inline std::string_view without_ending(std::string_view line) {
    if (line.empty() || line.back() != '\n') return line;
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The input is: section NUL key NUL value NUL file text (missing parts are empty).
// An empty result means the property holds; otherwise it says what broke.
inline std::string check_profile_input(const uint8_t *data, std::size_t size) {
    using namespace plat::profile;
    std::string_view in(reinterpret_cast<const char *>(data), size);
    std::string_view part[3];
    for (auto &p : part) {
        std::size_t nul = in.find('\0');
        p = in.substr(0, nul);
        in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
    }
    std::string_view section = part[0], key = part[1], value = part[2], text = in;

    std::vector<IniEntry> before = ini_entries(text);
    (void)ini_find(text, section, key);
    auto edited = ini_set(text, section, key, value);
    if (!edited) {
        if (ini_valid_section(section) && ini_valid_key(key)) return "a valid write was refused";
        return {};
    }
    if (ini_find(*edited, section, key) != ini_stored_value(value))
        return "the value written does not read back";

    // Every other key reads as before.
    for (const IniEntry &e : before) {
        bool same = equal_ignoring_case(e.section, trim_blanks(section)) &&
                    equal_ignoring_case(e.key, trim_blanks(key));
        if (!same && ini_find(*edited, e.section, e.key) != ini_find(text, e.section, e.key))
            return "another key changed";
    }
    if (ini_set(*edited, section, key, value) != *edited)
        return "writing the same value again changed the file";

    // Every line but the one rewritten is kept byte for byte and in order. A new key or section
    // only inserts lines (at most three), and the old last line may gain a line ending.
    std::vector<std::string_view> old_lines = split_lines(text), new_lines = split_lines(*edited);
    std::size_t n = old_lines.size(), m = new_lines.size();
    if (m == n) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (new_lines[i] != old_lines[i]) {
                ++changed;
                if (new_lines[i].size() - without_ending(new_lines[i]).size() !=
                    old_lines[i].size() - without_ending(old_lines[i]).size())
                    return "a rewritten line changed its line ending";
            }
        if (changed > 1) return "more than one line was rewritten";
    } else if (m > n && m <= n + 3) {
        std::size_t extra = m - n, at = 0;
        while (at < n && new_lines[at] == old_lines[at]) ++at;
        if (at + 1 == n && old_lines[at].back() != '\n' &&
            new_lines[at].starts_with(old_lines[at]) &&
            (new_lines[at].substr(old_lines[at].size()) == "\n" ||
             new_lines[at].substr(old_lines[at].size()) == "\r\n"))
            ++at;  // the old last line gained a line ending
        for (std::size_t i = at; i < n; ++i)
            if (new_lines[i + extra] != old_lines[i]) return "a line was changed by an insertion";
    } else {
        return "lines were lost or too many added";
    }
    return {};
}

}  // namespace sweet_fuzz
