// The code page 1252 table and the strict UTF-8 decoder and encoder.
#include "lockcore/cp1252.h"

#include <array>

namespace lockcore {

namespace {

// Bytes 0x80 to 0x9F; below and above them the code page is Latin-1, byte for character.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t cp1252::to_unicode(uint8_t c) {
    if (c >= 0x80 && c <= 0x9F) return kHigh[c - 0x80];
    return c;
}

uint8_t cp1252::from_unicode(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<uint8_t>(u);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

std::string cp1252::to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) utf8_append(out, to_unicode(static_cast<uint8_t>(c)));
    return out;
}

std::string cp1252::from_utf8(std::string_view text, char missing) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t u = 0;
        std::size_t n = utf8_decode(text, i, u);
        if (!n) break;
        uint8_t c = from_unicode(u);
        out += (c || u == 0) ? static_cast<char>(c) : missing;
        i += n;
    }
    return out;
}

std::size_t utf8_decode(std::string_view text, std::size_t i, char32_t &u) {
    if (i >= text.size()) return 0;
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
        u = b;
        return 1;
    }
    // 0x80-0xBF only continue a sequence; 0xC0 and 0xC1 could only start overlong ones, and
    // 0xF5-0xFF ones above U+10FFFF.
    std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (!n || text.size() - i < n) return 0;
    char32_t v = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<uint8_t>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        v = (v << 6) | (c & 0x3F);
    }
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    u = v;
    return n;
}

bool utf8_valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t u = 0;
        std::size_t n = utf8_decode(text, i, u);
        if (!n) return false;
        i += n;
    }
    return true;
}

void utf8_append(std::string &out, char32_t u) {
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace lockcore
