// Keys through xkbcommon: the holder's keymap and modifiers give each keycode its symbols and
// character, and the locale's compose table makes the characters of dead keys and Compose, as
// the X input method does for the X11 display.
#include "platform/backends/framebuffer/keyboard.h"

#include <cstdlib>

#include "platform/backends/keys/keys.h"

namespace plat::framebuffer {

namespace {

// What a finished sequence made, as characters. Only whole, shortest-form sequences count: the
// table is the system's, but a broken entry must not make up characters.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) break;
        char32_t u = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return out;
            u = (u << 6) | (t & 0x3F);
        }
        static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (u < kShortest[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) break;
        out.push_back(u);
        i += len;
    }
    return out;
}

}  // namespace

std::string compose_locale_from_environment() {
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char *v = std::getenv(name); v && *v) return v;
    return "C";
}

Keyboard::Keyboard(std::string_view locale) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context_) return;
    std::string name(locale.empty() ? "C" : locale);
    compose_table_ =
        xkb_compose_table_new_from_locale(context_, name.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (!compose_table_ && name != "C")
        compose_table_ =
            xkb_compose_table_new_from_locale(context_, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (compose_table_)
        compose_ = xkb_compose_state_new(compose_table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

Keyboard::~Keyboard() {
    if (compose_) xkb_compose_state_unref(compose_);
    if (compose_table_) xkb_compose_table_unref(compose_table_);
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

bool Keyboard::set_keymap(std::string_view text) {
    if (!context_) return false;
    // A map handed over as a C string may end in its terminator.
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (text.empty()) return false;
    xkb_keymap *map = xkb_keymap_new_from_buffer(
        context_, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!map) return false;
    xkb_state *state = xkb_state_new(map);
    if (!state) {
        xkb_keymap_unref(map);
        return false;
    }
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = map;
    state_ = state;
    if (compose_) xkb_compose_state_reset(compose_);
    return true;
}

void Keyboard::set_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked,
                             uint32_t group) {
    if (state_) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

Event Keyboard::base_event(bool down, xkb_keysym_t base, xkb_keysym_t typed) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.vk = keys::vk_from_keysyms(base, typed);
    auto active = [&](const char *mod) {
        return xkb_state_mod_name_is_active(state_, mod, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    e.shift = active(XKB_MOD_NAME_SHIFT);
    e.ctrl = active(XKB_MOD_NAME_CTRL);
    e.alt = active(XKB_MOD_NAME_ALT);
    // The modifiers are what was held before this key: a modifier going down holds itself.
    if (down && e.vk == 0x10) e.shift = true;
    if (down && e.vk == 0x11) e.ctrl = true;
    if (down && e.vk == 0x12 && base != XKB_KEY_ISO_Level3_Shift) e.alt = true;
    return e;
}

std::vector<Event> Keyboard::key(uint32_t keycode, bool down) {
    std::vector<Event> out;
    if (!state_ || keycode > 0xFFFF) return out;
    auto kc = static_cast<xkb_keycode_t>(keycode);
    const xkb_keysym_t *syms = nullptr;
    // The key's first symbol, whatever the modifiers and the layout: what the key is.
    xkb_keysym_t base =
        xkb_keymap_key_get_syms_by_level(keymap_, kc, 0, 0, &syms) > 0 ? syms[0] : XKB_KEY_NoSymbol;
    xkb_keysym_t typed = xkb_state_key_get_one_sym(state_, kc);
    bool repeat = down && down_[keycode];

    if (down && compose_ && xkb_compose_state_feed(compose_, typed) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose_)) {
        case XKB_COMPOSE_COMPOSING:
        case XKB_COMPOSE_CANCELLED: {
            if (xkb_compose_state_get_status(compose_) == XKB_COMPOSE_CANCELLED)
                xkb_compose_state_reset(compose_);
            // Taken by the sequence: a dead key or Compose still ends the saver as a key does,
            // and types nothing yet; the other keys of a sequence are not seen at all.
            if (!keys::starts_sequence(base)) return out;
            Event e = base_event(true, base, typed);
            e.ch = keys::cp1252_from_keysym(typed, e.ctrl);
            e.outside_1252 = keys::keysym_outside_1252(typed, e.ctrl);
            e.repeat = repeat;
            down_[keycode] = true;
            out.push_back(e);
            return out;
        }
        case XKB_COMPOSE_COMPOSED: {
            // The character the sequence made comes with the key that completes it, as a key of
            // no code of its own, as the X input method's own press brings it.
            xkb_keysym_t made = xkb_compose_state_get_one_sym(compose_);
            char buf[64];
            int n = xkb_compose_state_get_utf8(compose_, buf, sizeof buf);
            std::u32string text = n > 0 && static_cast<size_t>(n) < sizeof buf
                                      ? decode_utf8(std::string_view(buf, static_cast<size_t>(n)))
                                      : std::u32string{};
            xkb_compose_state_reset(compose_);
            Event e = base_event(true, XKB_KEY_NoSymbol, made);
            e.ch = keys::cp1252_from_keysym(made, e.ctrl);
            e.outside_1252 = keys::keysym_outside_1252(made, e.ctrl);
            std::vector<Event> more = keys::apply_typed_text(e, text);
            out.push_back(e);
            out.insert(out.end(), more.begin(), more.end());
            return out;
        }
        case XKB_COMPOSE_NOTHING:
            break;
        }
    }

    Event e = base_event(down, base, typed);
    if (down) {
        e.ch = keys::cp1252_from_keysym(typed, e.ctrl);
        e.outside_1252 = keys::keysym_outside_1252(typed, e.ctrl);
        char32_t u = xkb_state_key_get_utf32(state_, kc);
        std::vector<Event> more =
            keys::apply_typed_text(e, u ? std::u32string(1, u) : std::u32string{});
        e.repeat = repeat;
        out.push_back(e);
        out.insert(out.end(), more.begin(), more.end());
    } else {
        out.push_back(e);
    }
    down_[keycode] = down;
    return out;
}

}  // namespace plat::framebuffer
