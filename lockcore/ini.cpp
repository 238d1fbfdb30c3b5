// The line scanner of settings files and the lookup on it; the rules are listed in ini.h.
#include "lockcore/ini.h"

#include <fcntl.h>
#include <string.h>

#include "lockcore/file_text.h"
#include "lockcore/scramble.h"

namespace lockcore::ini {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ScrambleUpperChar(static_cast<uint8_t>(a[i])) !=
            ScrambleUpperChar(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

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
    // Editors that write UTF-8 may open the file with a byte order mark; it would otherwise
    // hide the first section's header.
    std::size_t from = pos;
    if (pos == 0 && text.substr(0, line.content_end).starts_with(kByteOrderMark))
        from = kByteOrderMark.size();
    std::string_view raw = text.substr(from, line.content_end - from);
    std::size_t stop = raw.find_first_of(std::string_view("\r\0", 2));
    std::string_view content = raw.substr(0, stop);
    std::string_view t = trim(content);
    line.blank = t.empty() && stop == std::string_view::npos;
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        std::size_t close = t.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::section;
            line.name = trim(t.substr(1, close - 1));
        }
        return line;
    }
    std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) return line;
    std::string_view key = trim(content.substr(0, eq));
    if (key.empty()) return line;
    std::size_t v = eq + 1;
    while (v < content.size() && is_blank(content[v])) ++v;
    line.kind = LineKind::key;
    line.name = key;
    line.value = trim(content.substr(v));
    line.value_begin = from + v;
    return line;
}

std::optional<std::string_view> find_value(std::string_view text, std::string_view section,
                                           std::string_view key) {
    section = trim(section);
    key = trim(key);
    std::optional<std::string_view> found;
    bool in_section = false;
    for_each_line(text, [&](const Line &line, std::optional<std::string_view> current) {
        if (line.kind == LineKind::section) in_section = same_name(*current, section);
        if (in_section && line.kind == LineKind::key && same_name(line.name, key)) {
            found = line.value;
            return false;
        }
        return true;
    });
    return found;
}

bool read_value(const std::string &path, std::string_view section, std::string_view key,
                std::string &out) {
    out.clear();
    FileText f = read_file_at(AT_FDCWD, path.c_str());
    bool found = false;
    if (f.state == FileState::ok && !f.over_limit) {
        auto value = find_value(f.text, section, key);
        if (value) {
            out.assign(*value);
            found = true;
        }
    }
    explicit_bzero(f.text.data(), f.text.size());
    return found;
}

bool read_stored_form(const std::string &path, std::string &out) {
    if (!read_value(path, "ScreenSaver", "Password", out)) return false;
    if (out.size() > PASSWORD_MAX) {
        explicit_bzero(out.data() + PASSWORD_MAX, out.size() - PASSWORD_MAX);
        out.resize(PASSWORD_MAX);
    }
    return true;
}

}  // namespace lockcore::ini
