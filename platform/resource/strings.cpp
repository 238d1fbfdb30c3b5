// The string table: STRINGTABLE blocks of the embedded .rc files, and LoadString over them.
// Lines are `id "text"`; // comments and blank lines are skipped.
#include <cstring>
#include <map>

#include "platform/core/user.h"
#include "platform/resource/resource.h"

namespace plat::resource {

// Compares whole names, case included; the view points straight into the embedded bytes, so
// nothing is copied.
std::optional<std::string_view> file(std::string_view name) {
    for (const EmbeddedFile *f = embedded_files; f->name; ++f)
        if (name == f->name)
            return std::string_view(reinterpret_cast<const char *>(f->data), f->size);
    return std::nullopt;
}

// Without an opening quote pos stays where it was; when the closing quote is missing the result is
// also nullopt, but pos has run to the end of s.
std::optional<std::string> parse_quoted(std::string_view s, std::size_t &pos) {
    if (pos >= s.size() || s[pos] != '"') return std::nullopt;
    std::string out;
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\' && pos + 1 < s.size()) {
            char e = s[++pos];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Gathers the blocks of every embedded .rc file into one map, so ids share a single number space
// across files.
static std::map<unsigned, std::string> load_table() {
    std::map<unsigned, std::string> table;
    for (const EmbeddedFile *f = embedded_files; f->name; ++f) {
        std::string_view name(f->name);
        if (name.size() < 3 || name.substr(name.size() - 3) != ".rc") continue;
        std::string_view text(reinterpret_cast<const char *>(f->data), f->size);
        bool in_table = false;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            // For a last line without a newline this lands one past the size, which ends the loop.
            start = end + 1;
            std::size_t p = line.find_first_not_of(" \t\r");
            if (p == std::string_view::npos || line.substr(p, 2) == "//") continue;
            line = line.substr(p);
            if (line.rfind("STRINGTABLE", 0) == 0) {
                in_table = true;
                continue;
            }
            if (!in_table) continue;
            if (line.rfind("END", 0) == 0) {
                in_table = false;
                continue;
            }
            unsigned id = 0;
            std::size_t i = 0;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9')
                id = id * 10 + (line[i++] - '0');
            // Whatever stands between the number and the quote is skipped, and a line with no
            // quote, such as a BEGIN, is dropped.
            i = line.find('"', i);
            if (i == std::string_view::npos) continue;
            // A repeated id replaces the earlier text; a string that is not closed on its own line
            // adds nothing.
            if (auto s = parse_quoted(line, i)) table[id] = *s;
        }
    }
    return table;
}

std::optional<std::string> string(unsigned id) {
    // Parsed once, on the first call; later calls only search the map.
    static const std::map<unsigned, std::string> table = load_table();
    auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace plat::resource

int16_t LoadString(HINSTANCE, UINT uID, LPSTR lpBuffer, int16_t nBufferMax) {
    if (!lpBuffer || nBufferMax <= 0) return 0;
    auto s = plat::resource::string(uID);
    if (!s) {
        lpBuffer[0] = 0;
        return 0;
    }
    // One byte is kept for the terminator: a 13-byte buffer takes at most 12 characters, and
    // longer text is cut. The check above keeps nBufferMax - 1 from going negative.
    std::size_t n = std::min<std::size_t>(s->size(), static_cast<std::size_t>(nBufferMax - 1));
    std::memcpy(lpBuffer, s->data(), n);
    lpBuffer[n] = 0;
    return static_cast<int16_t>(n);
}
