// Internal to the framebuffer display: the holder's keys, as XKB keycodes with the keyboard's map
// and modifiers, turned into the program's key events through xkbcommon and the compose tables.
#pragma once
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/backend.h"

namespace plat::framebuffer {

class Keyboard {
  public:
    // The compose table of `locale` (C when it has none); no keymap yet.
    explicit Keyboard(std::string_view locale);
    ~Keyboard();
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    // A keymap as XKB text (v1); false, with the old one kept, when it does not compile.
    bool set_keymap(std::string_view text);
    bool has_keymap() const { return keymap_ != nullptr; }
    void set_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    // The events of a key going down or up, in order, as the X11 display makes them for the
    // same key: none for a key that a sequence took without starting it.
    std::vector<Event> key(uint32_t keycode, bool down);

  private:
    Event base_event(bool down, xkb_keysym_t base, xkb_keysym_t typed);
    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_state *state_ = nullptr;
    xkb_compose_table *compose_table_ = nullptr;
    xkb_compose_state *compose_ = nullptr;
    std::bitset<65536> down_;  // the keys held, for repeats
};

// The locale whose compose table the keys use: LC_ALL, LC_CTYPE, LANG, the first that is set
// and not empty; C when none is.
std::string compose_locale_from_environment();

}  // namespace plat::framebuffer
