// Text typed into control.ini with an editor of today: UTF-8 read into code page 1252, the
// character set of every string of the program, and written back as UTF-8.
#include "lockcore/cp1252.h"
#include "platform/profile/text_internal.h"

namespace plat::profile {

namespace {

bool has_high_byte(std::string_view text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) >= 0x80) return true;
    return false;
}

}  // namespace

std::string ansi_from_text(std::string_view text) {
    // Not UTF-8 (an older file's code page 1252), or nothing but ASCII: as it stands.
    if (!has_high_byte(text) || !lockcore::utf8_valid(text)) return std::string(text);
    return lockcore::cp1252::from_utf8(text, '?');
}

std::string text_from_ansi(std::string_view text) {
    if (!has_high_byte(text)) return std::string(text);
    return lockcore::cp1252::to_utf8(text);
}

}  // namespace plat::profile
