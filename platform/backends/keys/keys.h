// Key symbols (X's, which XKB shares) as the program knows keys: virtual-key codes, code page 1252
// characters, the keys that start a sequence; and code page 1252 text as window titles want it.
// Pure tables, for the X11 and the framebuffer displays and sweetsav-hack.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/backend.h"

namespace plat::keys {

using KeySymValue = unsigned long;  // an X KeySym

// The virtual-key code of a key: `base` is the key's unshifted symbol, `typed` the symbol the
// key typed with the modifiers held (it tells the keypad's digits from its arrows). 0xFF for
// a key that has no code of its own.
uint16_t vk_from_keysyms(KeySymValue base, KeySymValue typed);

// The code page 1252 character a key types: printable characters, and 8 for BackSpace, 9 Tab,
// 13 Return, 27 Escape; with Ctrl the control character of a letter. 0 for none.
uint8_t cp1252_from_keysym(KeySymValue typed, bool ctrl);
// Whether the key types a printable character that code page 1252 cannot hold (a Cyrillic or
// Greek letter, say), so that cp1252_from_keysym gives 0 for it.
bool keysym_outside_1252(KeySymValue typed, bool ctrl);

// The Unicode character of a code page 1252 byte (its five unassigned bytes stand for the
// control characters of the same number, as the system's own conversion has it).
char32_t unicode_from_cp1252(uint8_t c);
// The code page 1252 byte of a Unicode character, 0 when the code page has none.
uint8_t cp1252_from_unicode(char32_t u);

std::string utf8_from_cp1252(std::string_view text);
// ISO Latin-1, the encoding of the STRING type of WM_NAME; characters it lacks become '?'.
std::string latin1_from_cp1252(std::string_view text);

// A key that starts a sequence (a dead key, Compose): taken by the sequence, but still a key
// press to the program, so that it ends the saver as any key does.
bool starts_sequence(KeySymValue base);

// Sets the event's character from the text a key or a sequence made, where its key symbol gave
// none: code page 1252 when it holds the character, else the mark of a character it cannot
// hold. Returns the events of any further characters (a sequence can make several).
std::vector<Event> apply_typed_text(Event &e, const std::u32string &text);

}  // namespace plat::keys
