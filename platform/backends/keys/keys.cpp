// Key symbols as virtual-key codes and code page 1252 characters, the text a key typed as its
// events, and code page 1252 text as UTF-8 and Latin-1 for window titles. No display needed.
#include "platform/backends/keys/keys.h"

#define XK_PUBLISHING
#define XK_TECHNICAL
#include <X11/keysym.h>

#include "lockcore/cp1252.h"

namespace plat::keys {

namespace {

struct LegacySym {
    KeySymValue sym;
    char32_t u;
};
// The older key symbols of the characters that code page 1252 has beyond Latin-1; newer
// keyboards send these characters as Unicode key symbols instead.
constexpr LegacySym kLegacy[] = {
    {XK_EuroSign, 0x20AC},
    {XK_singlelowquotemark, 0x201A},
    {XK_function, 0x0192},
    {XK_doublelowquotemark, 0x201E},
    {XK_ellipsis, 0x2026},
    {XK_dagger, 0x2020},
    {XK_doubledagger, 0x2021},
    {XK_permille, 0x2030},
    {XK_Scaron, 0x0160},
    {XK_OE, 0x0152},
    {XK_Zcaron, 0x017D},
    {XK_leftsinglequotemark, 0x2018},
    {XK_rightsinglequotemark, 0x2019},
    {XK_leftdoublequotemark, 0x201C},
    {XK_rightdoublequotemark, 0x201D},
    {XK_enfilledcircbullet, 0x2022},
    {XK_endash, 0x2013},
    {XK_emdash, 0x2014},
    {XK_trademark, 0x2122},
    {XK_scaron, 0x0161},
    {XK_oe, 0x0153},
    {XK_zcaron, 0x017E},
    {XK_Ydiaeresis, 0x0178},
};

char32_t unicode_from_keysym(KeySymValue sym) {
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        return static_cast<char32_t>(sym);
    if ((sym & 0xFF000000UL) == 0x01000000UL) return static_cast<char32_t>(sym & 0x00FFFFFFUL);
    for (const LegacySym &l : kLegacy)
        if (l.sym == sym) return l.u;
    return 0;
}

uint16_t keypad_vk(KeySymValue s) {
    if (s >= XK_KP_0 && s <= XK_KP_9) return static_cast<uint16_t>(0x60 + (s - XK_KP_0));
    switch (s) {
    case XK_KP_Multiply:
        return 0x6A;
    case XK_KP_Add:
        return 0x6B;
    case XK_KP_Separator:
        return 0x6C;
    case XK_KP_Subtract:
        return 0x6D;
    case XK_KP_Decimal:
        return 0x6E;
    case XK_KP_Divide:
        return 0x6F;
    case XK_KP_Enter:
        return 0x0D;
    case XK_KP_Home:
        return 0x24;
    case XK_KP_End:
        return 0x23;
    case XK_KP_Left:
        return 0x25;
    case XK_KP_Up:
        return 0x26;
    case XK_KP_Right:
        return 0x27;
    case XK_KP_Down:
        return 0x28;
    case XK_KP_Prior:
        return 0x21;
    case XK_KP_Next:
        return 0x22;
    case XK_KP_Insert:
        return 0x2D;
    case XK_KP_Delete:
        return 0x2E;
    case XK_KP_Begin:
        return 0x0C;
    case XK_KP_Space:
        return 0x20;
    case XK_KP_Tab:
        return 0x09;
    default:
        return 0;
    }
}

}  // namespace

uint16_t vk_from_keysyms(KeySymValue base, KeySymValue typed) {
    if (uint16_t k = keypad_vk(typed)) return k;
    if (uint16_t k = keypad_vk(base)) return k;
    if (base >= XK_a && base <= XK_z) return static_cast<uint16_t>('A' + (base - XK_a));
    if (base >= XK_A && base <= XK_Z) return static_cast<uint16_t>(base);
    if (base >= XK_0 && base <= XK_9) return static_cast<uint16_t>(base);
    if (base >= XK_F1 && base <= XK_F24) return static_cast<uint16_t>(0x70 + (base - XK_F1));
    switch (base) {
    case XK_space:
        return 0x20;
    case XK_BackSpace:
        return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return 0x09;
    case XK_Return:
        return 0x0D;
    case XK_Escape:
        return 0x1B;
    case XK_Delete:
        return 0x2E;
    case XK_Insert:
        return 0x2D;
    case XK_Home:
        return 0x24;
    case XK_End:
        return 0x23;
    case XK_Prior:
        return 0x21;
    case XK_Next:
        return 0x22;
    case XK_Left:
        return 0x25;
    case XK_Up:
        return 0x26;
    case XK_Right:
        return 0x27;
    case XK_Down:
        return 0x28;
    case XK_Shift_L:
    case XK_Shift_R:
        return 0x10;
    case XK_Control_L:
    case XK_Control_R:
        return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return 0x12;
    case XK_Pause:
        return 0x13;
    case XK_Caps_Lock:
        return 0x14;
    case XK_Print:
        return 0x2C;
    case XK_Num_Lock:
        return 0x90;
    case XK_Scroll_Lock:
        return 0x91;
    case XK_semicolon:
        return 0xBA;
    case XK_equal:
        return 0xBB;
    case XK_comma:
        return 0xBC;
    case XK_minus:
        return 0xBD;
    case XK_period:
        return 0xBE;
    case XK_slash:
        return 0xBF;
    case XK_grave:
        return 0xC0;
    case XK_bracketleft:
        return 0xDB;
    case XK_backslash:
        return 0xDC;
    case XK_bracketright:
        return 0xDD;
    case XK_apostrophe:
        return 0xDE;
    default:
        return 0xFF;
    }
}

uint8_t cp1252_from_keysym(KeySymValue typed, bool ctrl) {
    switch (typed) {
    case XK_BackSpace:
        return 8;
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_KP_Tab:
        return 9;
    case XK_Return:
    case XK_KP_Enter:
        return 13;
    case XK_Escape:
        return 27;
    case XK_KP_Space:
        return ' ';
    case XK_KP_Equal:
        return '=';
    case XK_KP_Multiply:
        return '*';
    case XK_KP_Add:
        return '+';
    case XK_KP_Separator:
        return ',';
    case XK_KP_Subtract:
        return '-';
    case XK_KP_Decimal:
        return '.';
    case XK_KP_Divide:
        return '/';
    default:
        break;
    }
    if (typed >= XK_KP_0 && typed <= XK_KP_9) return static_cast<uint8_t>('0' + (typed - XK_KP_0));
    char32_t u = unicode_from_keysym(typed);
    if (ctrl) {
        // Ctrl with a letter, or with @ [ \ ] ^ _, types the control character of that column.
        if ((u >= 'a' && u <= 'z') || (u >= '@' && u <= '_')) return static_cast<uint8_t>(u & 0x1F);
        return 0;
    }
    if (u < 0x20 || u == 0x7F) return 0;
    return cp1252_from_unicode(u);
}

bool keysym_outside_1252(KeySymValue typed, bool ctrl) {
    if (ctrl || cp1252_from_keysym(typed, ctrl) != 0) return false;
    // A Unicode key symbol names its character; the older symbols from 0x100 to 0x20FF are all
    // characters of other sets (Latin-2 to 4, Kana, Arabic, Cyrillic, Greek, Hebrew, Thai...).
    if ((typed & 0xFF000000UL) == 0x01000000UL) return (typed & 0x00FFFFFFUL) >= 0xA0;
    return typed >= 0x100 && typed <= 0x20FF;
}

// The code page's table is lockcore's, the one the profile, the fonts and the holder use.
char32_t unicode_from_cp1252(uint8_t c) { return lockcore::cp1252::to_unicode(c); }

uint8_t cp1252_from_unicode(char32_t u) { return lockcore::cp1252::from_unicode(u); }

std::string utf8_from_cp1252(std::string_view text) { return lockcore::cp1252::to_utf8(text); }

std::string latin1_from_cp1252(std::string_view text) {
    std::string out;
    for (char ch : text) {
        char32_t u = unicode_from_cp1252(static_cast<uint8_t>(ch));
        out += u <= 0xFF ? static_cast<char>(u) : '?';
    }
    return out;
}

bool starts_sequence(KeySymValue base) {
    return (base >= 0xFE50 && base <= 0xFE93) || base == XK_Multi_key;  // the dead keys, Compose
}

std::vector<Event> apply_typed_text(Event &e, const std::u32string &text) {
    std::vector<Event> more;
    // Ctrl makes control characters from the key itself; a key whose symbol gave a character
    // (Return, a letter) keeps it.
    if (e.ctrl || text.empty()) return more;
    auto set = [](Event &ev, char32_t u) {
        if (u < 0x20 || u == 0x7F) return;
        ev.ch = cp1252_from_unicode(u);
        ev.outside_1252 = ev.ch == 0;
        // The character itself, for a field that takes any character (a login password's).
        ev.wide = ev.outside_1252 ? u : 0;
    };
    if (e.ch == 0) set(e, text[0]);
    for (size_t i = 1; i < text.size(); ++i) {
        Event ev = e;
        ev.vk = 0xFF;  // no key of its own
        ev.ch = 0;
        ev.outside_1252 = false;
        ev.wide = 0;
        ev.repeat = false;
        set(ev, text[i]);
        if (ev.ch || ev.outside_1252) more.push_back(ev);
    }
    return more;
}

}  // namespace plat::keys
