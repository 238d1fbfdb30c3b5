// Text typed into control.ini with an editor of today: UTF-8 read into code page 1252, the
// character set of every string of the program.
#include <array>

#include "platform/profile/text_internal.h"

namespace plat::profile {

namespace {

// Code page 1252 bytes 0x80 to 0x9F as Unicode; 0 where the code page leaves a byte undefined.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page's byte for a character, or '?' when it has none (C1 controls included).
char ansi_char(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

// One UTF-8 sequence at text[i], strictly: no overlong forms, no surrogates, nothing past
// U+10FFFF. Its length, or 0 when the bytes there are no UTF-8.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t &u) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
        u = b;
        return 1;
    }
    std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (!n || i + n > text.size()) return 0;
    u = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<uint8_t>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        u = (u << 6) | (c & 0x3F);
    }
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < kLeast[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string ansi_from_text(std::string_view text) {
    bool high = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t u = 0;
        std::size_t n = utf8_sequence(text, i, u);
        if (!n) return std::string(text);  // not UTF-8: code page 1252 as it stands
        high = high || n > 1;
        i += n;
    }
    if (!high) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t u = 0;
        i += utf8_sequence(text, i, u);
        out += ansi_char(u);
    }
    return out;
}

}  // namespace plat::profile
