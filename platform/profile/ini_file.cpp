// The INI text parser and editor: one line scanner serves lookup, listing and editing.
// The rules are listed in ini_file.h.
#include "platform/profile/ini_file.h"

#include "platform/profile/text_internal.h"

namespace plat::profile {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

enum class LineKind { other, section, key };

// One line of the file, by offsets into the text.
struct Line {
    std::size_t begin = 0;        // first byte
    std::size_t content_end = 0;  // where the line ending (LF or CRLF) starts, or the text's end
    std::size_t end = 0;          // after the line ending
    LineKind kind = LineKind::other;
    // Both views point into the scanned text, so they are valid only as long as its bytes are.
    std::string_view name;        // the section name or the key
    std::string_view value;       // a key's value
    std::size_t value_begin = 0;  // where a key's value starts, after '=' and its blanks
    bool blank = false;           // nothing but blanks
};

// For a pos inside the text, end is always greater than pos, which is what lets for_each_line
// finish. "a=1" with CRLF at 0 gives content_end 3 and end 5.
Line scan_line(std::string_view text, std::size_t pos) {
    Line line;
    line.begin = pos;
    std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
        line.content_end = line.end = text.size();
    } else {
        line.end = lf + 1;
        line.content_end = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
    }
    std::string_view raw = text.substr(pos, line.content_end - pos);
    // The explicit length 2 is needed because a string literal without it would stop at the NUL.
    // The same goes for the lengths given in the checks further down.
    std::size_t stop = raw.find_first_of(std::string_view("\r\0", 2));
    std::string_view content = raw.substr(0, stop);
    std::string_view t = trim(content);
    // A line cut at a stray CR or NUL is not blank even when nothing stands before that byte,
    // because it still holds other bytes.
    line.blank = t.empty() && stop == std::string_view::npos;
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        std::size_t close = t.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::section;
            line.name = trim(t.substr(1, close - 1));
        }
        // A '[' without a ']' leaves the line as other, so the section before it goes on. "[a=1"
        // is therefore not a key line either.
        return line;
    }
    std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) return line;
    std::string_view key = trim(content.substr(0, eq));
    if (key.empty()) return line;
    // Offsets count from content, not from the trimmed view, so value_begin is exact. For "key =
    // 5" at pos 10, '=' is at 4 and v stops at 6, so value_begin is 16.
    std::size_t v = eq + 1;
    while (v < content.size() && is_blank(content[v])) ++v;
    line.kind = LineKind::key;
    line.name = key;
    line.value = trim(content.substr(v));
    line.value_begin = pos + v;
    return line;
}

// Calls visit(line, section) for each line in order, section being the name of the section the
// line lies in (a header line lies in its own), or nullopt before the first header.
// visit returns false to stop.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    std::optional<std::string_view> section;
    for (std::size_t pos = 0; pos < text.size();) {
        Line line = scan_line(text, pos);
        // Set before the visit, so on a header line visitors may dereference the section without a
        // check, as ini_find and ini_set do.
        if (line.kind == LineKind::section) section = line.name;
        if (!visit(line, section)) return;
        pos = line.end;
    }
}

std::string_view ending_of(std::string_view text, const Line &line) {
    return text.substr(line.content_end, line.end - line.content_end);
}

std::string_view first_ending(std::string_view text) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return "\n";
    return (lf > 0 && text[lf - 1] == '\r') ? "\r\n" : "\n";
}

}  // namespace

// ini_set stores this form and scan_line trims the same way, so what is written reads back equal.
// "a", LF, "b=c" becomes just "a".
std::string_view ini_stored_value(std::string_view value) {
    return trim(value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3))));
}

bool ini_valid_section(std::string_view section) {
    return section.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool ini_valid_key(std::string_view key) {
    std::string_view k = trim(key);
    return !k.empty() && k.front() != '[' && k.front() != ';' &&
           k.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

// The result points into text, so a caller that outlives the text has to copy it, as lookup does.
std::optional<std::string_view> ini_find(std::string_view text, std::string_view section,
                                         std::string_view key) {
    section = trim(section);
    key = trim(key);
    std::optional<std::string_view> found;
    bool in_section = false;
    for_each_line(text, [&](const Line &line, std::optional<std::string_view> current) {
        // Changes only at headers, so a later section of the same name turns the search on again.
        if (line.kind == LineKind::section) in_section = equal_ignoring_case(*current, section);
        if (in_section && line.kind == LineKind::key && equal_ignoring_case(line.name, key)) {
            found = line.value;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<IniEntry> ini_entries(std::string_view text) {
    std::vector<IniEntry> entries;
    for_each_line(text, [&](const Line &line, std::optional<std::string_view> current) {
        // Key lines before the first header have no section and are left out, as ini_find never
        // matches them either.
        if (current && line.kind == LineKind::key)
            entries.push_back({*current, line.name, line.value});
        return true;
    });
    return entries;
}

// One pass finds both the key's line and the place for a new one. A match wins, then the anchor,
// and only when neither exists is a section added at the end.
std::optional<std::string> ini_set(std::string_view text, std::string_view section,
                                   std::string_view key, std::string_view value) {
    if (!ini_valid_section(section) || !ini_valid_key(key)) return std::nullopt;
    section = trim(section);
    key = trim(key);
    value = ini_stored_value(value);

    std::optional<Line> match;   // the first line of the key
    std::optional<Line> anchor;  // the line a new key goes after
    bool in_section = false, first_section_done = false;
    // Filled only when the text has at least one line, so it is read below only for a text that is
    // not empty.
    Line last;
    for_each_line(text, [&](const Line &line, std::optional<std::string_view> current) {
        last = line;
        if (line.kind == LineKind::section) {
            // Any header after the first matching section closes it for the anchor. Later sections
            // of that name are still searched for the key, but a new key does not go there.
            if (in_section) first_section_done = true;
            in_section = equal_ignoring_case(*current, section);
            if (in_section && !anchor) anchor = line;
        }
        if (!in_section) return true;
        if (line.kind == LineKind::key) {
            if (equal_ignoring_case(line.name, key)) {
                match = line;
                return false;
            }
            if (!first_section_done) anchor = line;
        }
        return true;
    });

    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (match) {
        // Replaces everything from the value to the line ending, including trailing blanks and
        // anything behind a stray CR or NUL. The key's spelling, the blanks after '=' and the
        // ending stay: "Key = 1" set to 20 gives "Key = 20".
        out.append(text.substr(0, match->value_begin));
        out.append(value);
        out.append(text.substr(match->content_end));
        return out;
    }
    if (anchor) {
        std::string_view eol = ending_of(text, *anchor);
        out.append(text.substr(0, anchor->end));
        // Only the file's last line can lack an ending. It must get one first, or the new key
        // would run on into its value: "[a]", LF, "x=1" plus y=2 would give "x=1y=2".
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
        // The first ending finishes an open last line, the second makes the blank separator. "x=1"
        // without an ending gets both, "x=1" with LF gets one, and a file ending in an empty line
        // gets none.
        if (ending_of(text, last).empty()) out.append(eol);
        if (!last.blank) out.append(eol);
    }
    out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    return out;
}

}  // namespace plat::profile
