// Internal to platform/profile: the byte-level case mapping that the text helpers and the INI matcher share.
// Nothing outside platform/profile (and its tests) includes this.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::profile {

// The upper-case form of one byte of code page 1252; the mapping is written out in text.cpp.
uint8_t ansi_upper_char(uint8_t c);

// Equal without regard to letter case, by the same mapping as lstrcmpi.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// A value as the program's code page 1252: read as UTF-8 when it is valid UTF-8 and holds bytes
// above 0x7F, each character the code page lacks becoming '?'; otherwise as it stands.
std::string ansi_from_text(std::string_view text);
// Code page 1252 text as the file keeps it: UTF-8 when it holds a byte above 0x7F, so that
// ansi_from_text reads it back exactly; plain ASCII as it stands.
std::string text_from_ansi(std::string_view text);

}  // namespace plat::profile
