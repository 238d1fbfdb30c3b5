// Code page 1252, the character set of every string of the program, beside Unicode, and the one
// UTF-8 decoder and encoder that turn text of today's files, titles and input methods into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lockcore::cp1252 {

// The Unicode character of a byte. The five bytes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the control characters of the same number, as the system's own
// conversion has it, so that every byte has a character and comes back from it.
char32_t to_unicode(uint8_t c);
// The byte of a character, or 0 when the code page has none (and for U+0000 itself).
uint8_t from_unicode(char32_t u);

// Code page 1252 text as UTF-8.
std::string to_utf8(std::string_view text);
// Valid UTF-8 (see utf8_valid) as code page 1252, each character the code page lacks becoming
// `missing`. Of text that is not valid UTF-8, the part up to the first fault is converted.
std::string from_utf8(std::string_view text, char missing = '?');

}  // namespace lockcore::cp1252

namespace lockcore {

// One UTF-8 sequence at text[i], strictly: no overlong forms, no surrogates (U+D800-U+DFFF),
// nothing above U+10FFFF, no sequence cut short by the end of the text. Its length, with the
// character in u, or 0 when the bytes there are no UTF-8 (u is then left alone).
std::size_t utf8_decode(std::string_view text, std::size_t i, char32_t &u);
// Whether the whole text is UTF-8 by utf8_decode's rules.
bool utf8_valid(std::string_view text);
// Appends the UTF-8 form of a character; one that has none (a surrogate, or above U+10FFFF)
// appends U+FFFD, the replacement character.
void utf8_append(std::string &out, char32_t u);

}  // namespace lockcore
