// The holder's own prompt, for when the drawing process keeps dying: a plain message in core X
// text and a password line, checked against the stored form read from the settings file.
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <string.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "guard/holder.h"
#include "lockcore/cp1252.h"
#include "lockcore/ini.h"
#include "lockcore/retry.h"
#include "lockcore/scramble.h"

namespace {

void draw_line(int y, const std::string &text) {
    int w = XTextWidth(g.font, text.data(), static_cast<int>(text.size()));
    XDrawString(g.dpy, visible_cover(), g.gc, (g.covers[0].width - w) / 2, y, text.data(),
                static_cast<int>(text.size()));
}

// The character a key typed: its symbol's, which names characters beyond Latin-1 (the euro
// sign), or else the one Latin-1 byte that Xlib made of it.
char32_t typed_character(KeySym sym, const char *buf, int n) {
    if (char32_t u = sym == NoSymbol ? 0 : xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym)))
        return u;
    return n == 1 ? static_cast<unsigned char>(buf[0]) : 0;
}

}  // namespace

// The program's own reader and its rules: a file it cannot read keeps the form in force.
void read_stored_form() {
    std::string found;
    if (lockcore::ini::read_stored_form(g.ini, found)) g.stored = found;
    explicit_bzero(found.data(), found.size());
}

void show_prompt() {
    if (!g.font) {
        g.font = XLoadQueryFont(g.dpy, "fixed");
        if (!g.font) g.font = XQueryFont(g.dpy, XGContextFromGC(g.gc));
        if (g.font) XSetFont(g.dpy, g.gc, g.font->fid);
    }
    XSetForeground(g.dpy, g.gc, BlackPixel(g.dpy, DefaultScreen(g.dpy)));
    XFillRectangle(g.dpy, visible_cover(), g.gc, 0, 0, static_cast<unsigned>(g.covers[0].width),
                   static_cast<unsigned>(g.covers[0].height));
    if (!g.font) return;
    XSetForeground(g.dpy, g.gc, WhitePixel(g.dpy, DefaultScreen(g.dpy)));
    int step = g.font->ascent + g.font->descent + 4;
    int y = g.covers[0].height / 2 - 2 * step;
    draw_line(y, "Sweetfall Hearts has stopped working. The screen stays locked.");
    draw_line(y + step, "Type the screen saver password and press Enter to unlock it.");
    int64_t wait = g.wait_until - now_ms();
    if (wait > 0)
        draw_line(y + 3 * step, "Incorrect password. Wait " + std::to_string((wait + 999) / 1000) +
                                    " seconds before the next try.");
    else if (g.wrong_shown)
        draw_line(y + 3 * step, "Incorrect password.");
    draw_line(y + 4 * step, "Password: " + std::string(static_cast<size_t>(g.typed_len), '*'));
    XFlush(g.dpy);
}

void forget_typed() {
    explicit_bzero(g.typed, sizeof g.typed);
    g.typed_len = 0;
}

bool prompt_key(XKeyEvent &k) {
    char buf[8];
    KeySym sym = NoSymbol;
    int n = XLookupString(&k, buf, sizeof buf, &sym, nullptr);
    // Keys typed while a wrong password's wait runs are dropped, not kept for later.
    if (now_ms() < g.wait_until) return false;
    if (sym == XK_Return || sym == XK_KP_Enter) {
        char entry[PASSWORD_MAX + 1] = {};
        std::memcpy(entry, g.typed, static_cast<size_t>(g.typed_len));
        forget_typed();
        bool match = false;
        if (login_mode()) {
            // The login password is PAM's to check, as the drawing process's entries are.
            std::string utf8 = lockcore::cp1252::to_utf8(entry);
            match = login_check_now(utf8);
            explicit_bzero(utf8.data(), utf8.size());
        } else {
            read_stored_form();
            ScrambleStoredForm(entry);
            match = g.stored.size() == std::strlen(entry) &&
                    std::memcmp(g.stored.data(), entry, g.stored.size()) == 0;
        }
        explicit_bzero(entry, sizeof entry);
        if (match) return true;
        // The third wrong password in a row waits 2 s, and each further one twice as long.
        ++g.failures;
        if (uint32_t wait = lockcore::retry_wait_ms(g.failures)) g.wait_until = now_ms() + wait;
        g.wrong_shown = true;
    } else if (sym == XK_BackSpace) {
        if (g.typed_len > 0) g.typed[--g.typed_len] = 0;
    } else if (sym == XK_Escape) {
        forget_typed();
    } else if (char32_t u = typed_character(sym, buf, n); u && !(k.state & ControlMask)) {
        // The stored form holds code page 1252's printable characters, the euro sign and the
        // rest of 0x80-0x9F among them; nothing else can be part of a password.
        uint8_t c = lockcore::cp1252::from_unicode(u);
        bool storable = c >= 0x20 && c != 0x7F && !(u >= 0x80 && u < 0xA0);
        if (storable && g.typed_len < PASSWORD_MAX)
            g.typed[g.typed_len++] = static_cast<char>(c);
        else
            XBell(g.dpy, 0);
    } else if (n > 0 || (sym >= 0x100 && sym < 0xFD00) || (sym & 0xFF000000UL) == 0x01000000UL) {
        XBell(g.dpy, 0);  // a character that the stored form cannot hold
    }
    show_prompt();
    return false;
}
