// Dialog templates: the DIALOG blocks of the embedded .rc files, parsed once and found by number.
// A block that breaks the format is left out whole, so a dialog never opens with half its controls.
#include <charconv>
#include <map>

#include "platform/resource/resource.h"
#include "platform/session/session.h"

namespace plat::resource {

namespace {

// The quoted flag keeps a string apart from a word of the same letters: a quoted "END" never
// closes a block, and a quoted "12" is not taken as a number.
struct Token {
    bool quoted = false;
    std::string text;
};

// Splits a line into words and quoted strings; false when a quote is not closed.
bool tokenize(std::string_view line, std::vector<Token> &out) {
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            // The call must move i past the closing quote, since nothing else in this branch
            // advances it and the loop would not end.
            auto s = parse_quoted(line, i);
            if (!s) return false;
            out.push_back(Token{true, *s});
        } else {
            // A word also ends at a quote, so 5"OK" gives two tokens, the word 5 and the string
            // OK.
            std::size_t j = line.find_first_of(" \t\r\"", i);
            if (j == std::string_view::npos) j = line.size();
            out.push_back(Token{false, std::string(line.substr(i, j - i))});
            i = j;
        }
    }
    return true;
}

// A decimal or 0x-hexadecimal number within [lo, hi].
template <typename T>
bool number(const Token &t, int64_t lo, int64_t hi, T &out) {
    if (t.quoted || t.text.empty()) return false;
    std::string_view s = t.text;
    bool neg = false;
    // The sign comes off before the 0x test, so -0x10 is read as 16 in base 16 and then negated to
    // -16.
    if (s.front() == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // 64 bits hold the largest style, 0xFFFFFFFF, as a positive value, so the range test works
    // before the cast narrows it.
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Requiring the parse to reach the end of the text refuses "12a", and also a bare "0x", which
    // stays decimal and stops at the x. On any refusal out keeps its old value.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return false;
    if (neg) v = -v;
    if (v < lo || v > hi) return false;
    out = static_cast<T>(v);
    return true;
}

bool coord(const Token &t, int16_t &out) { return number(t, -32768, 32767, out); }

// Takes the text line by line and then finish(). A line's meaning depends on the state left by
// earlier ones: inside a string table, inside an open dialog (current_ set), or between blocks. A
// dialog reaches result only at its END.
class Parser {
  public:
    ParsedDialogs result;

    void line(std::size_t n, std::string_view text) {
        line_no_ = n;
        std::size_t p = text.find_first_not_of(" \t\r");
        // Leaving out blank lines here also guarantees at least one token, which the use of t[0]
        // below relies on.
        if (p == std::string_view::npos || text.substr(p, 2) == "//") return;
        std::vector<Token> t;
        if (!tokenize(text, t)) return fail("a quoted string is not closed");
        const std::string &word = t[0].quoted ? empty_ : t[0].text;
        // String tables are passed over up to their END, so their entries are never taken for
        // dialog statements.
        if (in_strings_) {
            if (word == "END") in_strings_ = false;
            return;
        }
        if (!current_) {
            if (word == "STRINGTABLE")
                in_strings_ = true;
            else if (word == "DIALOG")
                begin(t);
            else if (!skipping_)
                fail("expected DIALOG, found '" + t[0].text + "'");
            else if (word == "END")
                skipping_ = false;
            return;
        }
        // The size test comes first because it guards t[1]. A STYLE line that fails any of these
        // tests matches nothing further down and ends in the fail at the bottom.
        if (word == "STYLE" && t.size() == 2 && number(t[1], 0, 0xFFFFFFFFll, current_->style))
            return;
        if (word == "CAPTION" && t.size() == 2 && t[1].quoted) {
            current_->caption = t[1].text;
            return;
        }
        // The number is tested last, so the point size is stored only when the face name has the
        // right form too.
        if (word == "FONT" && t.size() == 3 && t[2].quoted &&
            number(t[1], 1, 127, current_->font_points)) {
            current_->font_face = t[2].text;
            return;
        }
        if (word == "CONTROL") return control(t);
        if (word == "END" && t.size() == 1) {
            result.dialogs.push_back(std::move(*current_));
            current_.reset();
            return;
        }
        fail("cannot read '" + std::string(text.substr(p)) + "'");
    }

    void finish() {
        if (current_) fail("the dialog has no END");
    }

  private:
    // The template is filled in a local and becomes current_ only when every field is valid.
    // "DIALOG 100 10 20 200 120" gives id 100 at (10, 20), 200 wide and 120 high; positions may be
    // negative, sizes may not.
    void begin(const std::vector<Token> &t) {
        DialogTemplate d;
        if (t.size() != 6 || !number(t[1], 0, 65535, d.id) || !coord(t[2], d.x) ||
            !coord(t[3], d.y) || !number(t[4], 0, 32767, d.cx) || !number(t[5], 0, 32767, d.cy))
            return fail("DIALOG wants: id x y width height");
        current_ = std::move(d);
    }

    // Controls are appended in the order of their lines. The class must be a bare word and the
    // text a quoted string; one bad control discards the whole dialog through fail.
    void control(const std::vector<Token> &t) {
        ControlTemplate c;
        if (t.size() != 9 || !number(t[1], 0, 65535, c.id) || t[2].quoted || !t[3].quoted ||
            !coord(t[4], c.x) || !coord(t[5], c.y) || !number(t[6], 0, 32767, c.cx) ||
            !number(t[7], 0, 32767, c.cy) || !number(t[8], 0, 0xFFFFFFFFll, c.style))
            return fail("CONTROL wants: id class \"text\" x y width height style");
        c.class_name = t[2].text;
        c.text = t[3].text;
        current_->controls.push_back(std::move(c));
    }

    // Records the message with the current line number and drops the open dialog, if there is one,
    // with the controls gathered so far.
    void fail(const std::string &what) {
        result.errors.push_back("line " + std::to_string(line_no_) + ": " + what);
        if (current_) {
            current_.reset();
            skipping_ = true;  // the rest of the broken block up to its END
        }
    }

    std::optional<DialogTemplate> current_;
    bool in_strings_ = false, skipping_ = false;
    std::size_t line_no_ = 0;
    const std::string empty_;
};

std::map<unsigned, DialogTemplate> by_number(const std::vector<DialogTemplate> &list) {
    std::map<unsigned, DialogTemplate> m;
    for (const DialogTemplate &d : list) m.emplace(d.id, d);  // the first of a number wins
    return m;
}

// Built on the first call and unchanged afterwards, so the reference stays valid. The list of
// embedded files ends at the entry with a null name.
const std::map<unsigned, DialogTemplate> &embedded() {
    static const std::map<unsigned, DialogTemplate> table = [] {
        std::vector<DialogTemplate> all;
        for (const EmbeddedFile *f = embedded_files; f->name; ++f) {
            std::string_view name(f->name);
            if (name.size() < 3 || name.substr(name.size() - 3) != ".rc") continue;
            ParsedDialogs p =
                parse_dialogs(std::string_view(reinterpret_cast<const char *>(f->data), f->size));
            for (DialogTemplate &d : p.dialogs) all.push_back(std::move(d));
        }
        return by_number(all);
    }();
    return table;
}

// The tests' own templates belong to the session of the test that added them.
struct TestDialogs {
    std::map<unsigned, DialogTemplate> table;
};
std::map<unsigned, DialogTemplate> &test_table() { return session().state<TestDialogs>().table; }

}  // namespace

ParsedDialogs parse_dialogs(std::string_view text) {
    Parser p;
    std::size_t start = 0, n = 1;
    // With <=, a text ending in a line break yields one more, empty line, which the parser
    // ignores. "A\nB" gives the lines at 0 and 2, then start becomes 4 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        p.line(n++, text.substr(start, end - start));
        start = end + 1;
    }
    p.finish();
    return std::move(p.result);
}

std::optional<DialogTemplate> dialog_template(unsigned id) {
    // Test templates are looked up first, so they hide an embedded dialog of the same number. The
    // caller gets a copy, which later changes to the tables do not touch.
    if (auto it = test_table().find(id); it != test_table().end()) return it->second;
    if (auto it = embedded().find(id); it != embedded().end()) return it->second;
    return std::nullopt;
}

void add_test_dialogs(std::string_view text) {
    // Assignment replaces an earlier template of the same number, whereas by_number keeps the
    // first.
    for (DialogTemplate &d : parse_dialogs(text).dialogs) test_table()[d.id] = std::move(d);
}

void clear_test_dialogs() { test_table().clear(); }

}  // namespace plat::resource
