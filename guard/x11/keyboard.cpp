// The keyboard for the drawing process: the core keyboard's map as XKB text in a sealed memfd
// (xkbcommon-x11), sent at the start and on every change of it, and the modifiers before a key.
#include <X11/XKBlib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "guard/holder.h"

namespace {

using lockcore::channel::Kind;
using lockcore::channel::Message;

xkb_context *g_context = nullptr;

// The map's text with a name for every key that has symbols but no name. A client that types a
// symbol the map lacks (xdotool, for one) binds it to a spare keycode, which the server names
// nowhere: in the text such a key is written "key <>", bound to no keycode, so its symbol would
// never be typed. Each gets "<Unnn>" (nnn its keycode) in the keycodes and the symbols. The
// text as it was, when there is none or the named one does not compile.
std::string with_every_key_named(xkb_keymap *map, const char *text) {
    std::string out = text;
    std::vector<xkb_keycode_t> unnamed;
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(map); kc <= xkb_keymap_max_keycode(map); ++kc) {
        const char *name = xkb_keymap_key_get_name(map, kc);
        if ((!name || !*name) && xkb_keymap_num_layouts_for_key(map, kc) > 0 && kc <= 999)
            unnamed.push_back(kc);
    }
    size_t codes = out.find("xkb_keycodes");
    codes = codes == std::string::npos ? codes : out.find('\n', codes);
    if (unnamed.empty() || codes == std::string::npos) return out;
    // The symbols list the keys in the order of their keycodes.
    size_t at = codes;
    for (xkb_keycode_t kc : unnamed) {
        char name[8];
        std::snprintf(name, sizeof name, "U%03u", kc);
        if (xkb_keymap_key_by_name(map, name) != XKB_KEYCODE_INVALID) return text;
        at = out.find("key <>", at);
        if (at == std::string::npos) return text;
        out.replace(at + 5, 0, name);
    }
    if (out.find("key <>", at) != std::string::npos) return text;
    std::string lines;
    for (xkb_keycode_t kc : unnamed) {
        char line[32];
        std::snprintf(line, sizeof line, "\t<U%03u> = %u;\n", kc, kc);
        lines += line;
    }
    out.insert(codes + 1, lines);
    xkb_keymap *check = xkb_keymap_new_from_string(g_context, out.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                   XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!check) return text;
    xkb_keymap_unref(check);
    return out;
}

// The map's text with its terminating zero, as Wayland hands keymaps over: the receiver maps it
// and cannot change it.
bool make_keymap() {
    if (!g_context) g_context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!g_context) return false;
    int32_t device = xkb_x11_get_core_keyboard_device_id(g.xcb);
    if (device < 0) return false;
    xkb_keymap *map =
        xkb_x11_keymap_new_from_device(g_context, g.xcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!map) return false;
    char *dumped = xkb_keymap_get_as_string(map, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!dumped) {
        xkb_keymap_unref(map);
        return false;
    }
    std::string named = with_every_key_named(map, dumped);
    xkb_keymap_unref(map);
    std::free(dumped);
    return keymap_keep(named.c_str(), named.size() + 1);
}

}  // namespace

bool keyboard_setup() {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(g.dpy, &opcode, &event, &error, &major, &minor)) return false;
    g.xkb_event = event;
    // Held keys repeat as presses alone, as the saver has always seen them.
    XkbSetDetectableAutoRepeat(g.dpy, True, nullptr);
    XkbSelectEvents(g.dpy, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    uint16_t xmajor = 0, xminor = 0;
    uint8_t base_event = 0, base_error = 0;
    if (!xkb_x11_setup_xkb_extension(
            g.xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &xmajor, &xminor, &base_event, &base_error))
        return false;
    return make_keymap();
}

void keyboard_update() {
    g.keymap_due = false;
    if (make_keymap()) keymap_send();
}

void keyboard_send_all() {
    keymap_send();
    send_current_modifiers();
}

void send_modifiers(unsigned state) {
    uint32_t depressed = state & 0xFF, group = (state >> 13) & 3;
    if (g.mods_sent && depressed == g.mods_depressed && group == g.mods_group) return;
    Message m;
    m.kind = Kind::Modifiers;
    m.depressed = depressed;
    m.group = group;
    child_send(m);
    g.mods_sent = true;
    g.mods_depressed = depressed;
    g.mods_group = group;
}

void send_current_modifiers() {
    XkbStateRec st{};
    XkbGetState(g.dpy, XkbUseCoreKbd, &st);
    g.mods_sent = false;
    send_modifiers(static_cast<unsigned>(st.mods) | (static_cast<unsigned>(st.group & 3) << 13));
}

void handle_keyboard_event(const XEvent &ev) {
    if (g.xkb_event < 0 || ev.type != g.xkb_event) return;
    const auto &x = reinterpret_cast<const XkbEvent &>(ev);
    if (x.any.xkb_type == XkbNewKeyboardNotify || x.any.xkb_type == XkbMapNotify)
        g.keymap_due = true;
}
