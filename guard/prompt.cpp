// The holder's own prompt, for when the drawing process keeps dying: a plain message in core X
// text and a password line, checked against the stored form read from the settings file.
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "guard/holder.h"
#include "password/scramble.h"

namespace {

constexpr size_t kMaxFile = 1 << 20;  // a larger settings file counts as unreadable

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 0x20;
        if (y >= 'a' && y <= 'z') y -= 0x20;
        if (x != y) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The first "Password" key of any "[ScreenSaver]" section, as the program's profile reads it.
bool find_password(std::string_view text, std::string &out) {
    bool in_section = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = line.substr(0, std::min(line.find('\r'), line.find('\0')));
        line = trim(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos) {
                in_section = false;
                continue;
            }
            in_section = same_name(trim(line.substr(1, close - 1)), "ScreenSaver");
            continue;
        }
        size_t eq = line.find('=');
        if (!in_section || eq == std::string_view::npos) continue;
        if (!same_name(trim(line.substr(0, eq)), "Password")) continue;
        std::string_view value = trim(line.substr(eq + 1));
        out.assign(value.substr(0, PASSWORD_MAX));
        return true;
    }
    return false;
}

void draw_line(int y, const std::string &text) {
    int w = XTextWidth(g.font, text.data(), static_cast<int>(text.size()));
    XDrawString(g.dpy, visible_cover(), g.gc, (g.covers[0].width - w) / 2, y, text.data(),
                static_cast<int>(text.size()));
}

}  // namespace

void read_stored_form() {
    int fd = open(g.ini.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxFile) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got != text.size())
            text.clear();
        else {
            std::string found;
            if (find_password(text, found)) g.stored = found;
        }
        explicit_bzero(text.data(), text.size());
    }
    close(fd);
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
        read_stored_form();
        ScrambleStoredForm(entry);
        bool match = g.stored.size() == std::strlen(entry) &&
                     std::memcmp(g.stored.data(), entry, g.stored.size()) == 0;
        explicit_bzero(entry, sizeof entry);
        if (match) return true;
        // The third wrong password in a row waits 2 s, and each further one twice as long.
        ++g.failures;
        if (g.failures >= 3)
            g.wait_until = now_ms() + (int64_t{2000} << std::min(g.failures - 3, 4));
        g.wrong_shown = true;
    } else if (sym == XK_BackSpace) {
        if (g.typed_len > 0) g.typed[--g.typed_len] = 0;
    } else if (sym == XK_Escape) {
        forget_typed();
    } else if (n == 1 && !(k.state & ControlMask)) {
        unsigned char c = static_cast<unsigned char>(buf[0]);
        // Latin-1's printable characters are code page 1252's too; others cannot be stored.
        bool storable = (c >= 0x20 && c <= 0x7E) || c >= 0xA0;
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
