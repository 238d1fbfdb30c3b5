// The text helpers of the Windows ANSI character set: case mapping, comparison, length, copy,
// the small formatter and MulDiv. Strings are zero-terminated bytes of code page 1252.
#include <cstdarg>
#include <cstring>

#include "platform/profile/profile.h"
#include "platform/profile/text_internal.h"

#include "lockcore/ini.h"
#include "lockcore/scramble.h"

namespace plat::profile {

namespace {

// wsprintf never writes more than this, the terminator included, as on the original platform.
constexpr int kFormatLimit = 1024;

// Appends to a fixed buffer, dropping what does not fit so the terminator always does.
struct Output {
    char *buf;
    int len = 0;
    void put(char c) {
        if (len < kFormatLimit - 1) buf[len++] = c;
    }
    void put(const char *s) {
        while (*s) put(*s++);
    }
};

void put_unsigned(Output &out, unsigned v) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out.put(digits[--n]);
}

}  // namespace

// The upper-case mapping of code page 1252 is the scrambler's (lockcore/scramble.cpp): stored
// passwords are upper-cased with it, so AnsiUpper and lstrcmpi must never map otherwise.
uint8_t ansi_upper_char(uint8_t c) { return ScrambleUpperChar(c); }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return lockcore::ini::same_name(a, b);
}

}  // namespace plat::profile

using plat::profile::ansi_upper_char;

LPSTR AnsiUpper(LPSTR s) {
    if (!s) return s;
    for (char *p = s; *p; ++p) *p = static_cast<char>(ansi_upper_char(static_cast<uint8_t>(*p)));
    return s;
}

// Compares the upper-case forms byte by byte as unsigned values; a null string counts as empty.
int16_t lstrcmpi(LPCSTR a, LPCSTR b) {
    const auto *p = reinterpret_cast<const uint8_t *>(a ? a : "");
    const auto *q = reinterpret_cast<const uint8_t *>(b ? b : "");
    for (;; ++p, ++q) {
        uint8_t x = ansi_upper_char(*p), y = ansi_upper_char(*q);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// The result is 16-bit; a longer string reports 32767.
int16_t lstrlen(LPCSTR s) {
    if (!s) return 0;
    std::size_t n = std::strlen(s);
    return n > INT16_MAX ? INT16_MAX : static_cast<int16_t>(n);
}

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
    if (!dst) return dst;
    std::strcpy(dst, src ? src : "");
    return dst;
}

// Arguments arrive promoted to int, as a 16-bit caller's would be widened: "%u" shows the low 16
// bits as unsigned, "%d" as signed. Any other conversion is copied as it stands and consumes no
// argument. At most 1023 characters are written.
int16_t wsprintf(LPSTR buf, LPCSTR fmt, ...) {
    if (!buf) return 0;
    plat::profile::Output out{buf};
    va_list ap;
    va_start(ap, fmt);
    for (const char *f = fmt ? fmt : ""; *f; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        switch (f[1]) {
        case 'u':
            plat::profile::put_unsigned(out, static_cast<uint16_t>(va_arg(ap, int)));
            ++f;
            break;
        case 'd': {
            int v = static_cast<int16_t>(va_arg(ap, int));
            if (v < 0) out.put('-');
            plat::profile::put_unsigned(out, static_cast<unsigned>(v < 0 ? -v : v));
            ++f;
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            out.put(s ? s : "");
            ++f;
            break;
        }
        case '%':
            out.put('%');
            ++f;
            break;
        default:
            out.put('%');  // a lone '%' or an unknown conversion: kept as text
            break;
        }
    }
    va_end(ap);
    buf[out.len] = '\0';
    return static_cast<int16_t>(out.len);
}

// a * b / c rounded to the nearest integer, halves away from zero, with a 32-bit product.
// Division by zero and a result outside 16 bits give -1, the platform's failure value.
int16_t MulDiv(int16_t a, int16_t b, int16_t c) {
    if (c == 0) return -1;
    int32_t p = static_cast<int32_t>(a) * b;
    int32_t q = p / c, r = p % c;
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -c : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q < INT16_MIN || q > INT16_MAX) return -1;
    return static_cast<int16_t>(q);
}
