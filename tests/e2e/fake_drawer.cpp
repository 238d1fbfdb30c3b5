// A stand-in drawing process for the holder's tests: it speaks the channel on descriptor 3,
// paints the framebuffer a known colour (the next one of its list after each key press), with
// a square at the bottom right in the colour it found at (0, 0) of the first picture, answers
// pings, and on its end key sends the verdict (or exits 0). It writes what it hears, a line each,
// to $FAKE_DRAWER_LOG. $FAKE_DRAWER_MODE: "die" aborts at the start, "lie" sends a message of a
// kind the holder sends (once: the next drawer of the same log is honest), "shrink" tries to cut
// the framebuffer's memory short, "mute" answers no ping, "exit" exits 0 on the end key instead, "x11"
// opens $DISPLAY as well (to show what a connection of its own looks like).
// On $FAKE_DRAWER_ASK_KEY it asks the holder to move the pointer to (5000, 7), to beep, and to
// show the pointer (hide it again on the next press).
//   fake_drawer /s        with $FAKE_DRAWER_END_KEY the X keycode that ends it
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lockcore/channel.h"

namespace {

using lockcore::channel::Box;
using lockcore::channel::Kind;
using lockcore::channel::Message;
using lockcore::channel::Received;

// Colours no heart and no test background has.
constexpr uint32_t kColours[] = {0x2A5FC3, 0xC35F2A, 0x5FC32A, 0x8E2AC3};
constexpr int kSquare = 32, kSquareMargin = 16;  // the echo square's size and its distance

int g_log = -1;
uint32_t *g_pixels = nullptr;
size_t g_bytes = 0;
int g_width = 0, g_height = 0, g_stride = 0;
bool g_have_frozen = false;
uint32_t g_frozen = 0;
unsigned g_colour = 0;

void log_line(const std::string &line) {
    if (g_log < 0) return;
    std::string l = line + "\n";
    ssize_t n = write(g_log, l.data(), l.size());
    (void)n;
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%06X", v);
    return b;
}

void send(const Message &m) { lockcore::channel::send(3, m); }

void paint() {
    if (!g_pixels) return;
    uint32_t c = kColours[g_colour % std::size(kColours)];
    for (int y = 0; y < g_height; ++y) {
        uint32_t *row = g_pixels + static_cast<size_t>(y) * (g_stride / 4);
        for (int x = 0; x < g_width; ++x) row[x] = c;
    }
    int x0 = g_width - kSquareMargin - kSquare, y0 = g_height - kSquareMargin - kSquare;
    for (int y = y0; y < y0 + kSquare; ++y)
        for (int x = x0; x < x0 + kSquare; ++x)
            if (x >= 0 && y >= 0) g_pixels[static_cast<size_t>(y) * (g_stride / 4) + x] = g_frozen;
    Message d;
    d.kind = Kind::Damage;
    d.boxes.push_back(Box{0, 0, g_width, g_height});
    send(d);
}

void take_screen(const Message &m, bool shrink) {
    // A drawer that cut the memory short would leave the holder and the server reading pages
    // that are gone.
    if (shrink)
        log_line(ftruncate(m.fd, 0) == 0 ? "shrink allowed"
                 : errno == EPERM        ? "shrink refused"
                                         : "shrink failed");
    if (g_pixels) munmap(g_pixels, g_bytes);
    g_width = m.width;
    g_height = m.height;
    g_stride = m.stride;
    g_bytes = static_cast<size_t>(m.stride) * static_cast<size_t>(m.height);
    void *p = mmap(nullptr, g_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
    close(m.fd);
    g_pixels = p == MAP_FAILED ? nullptr : static_cast<uint32_t *>(p);
    std::string line = "screen " + std::to_string(m.width) + " " + std::to_string(m.height) + " " +
                       std::to_string(m.stride) + " " + std::to_string(m.dpi) + " " +
                       std::to_string(m.x) + " " + std::to_string(m.y) + " " +
                       std::to_string(m.boxes.size());
    for (const Box &b : m.boxes)
        line += " " + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.w) +
                "," + std::to_string(b.h);
    log_line(line + (g_pixels ? "" : " unmapped"));
    if (g_pixels && !g_have_frozen) {
        g_have_frozen = true;
        g_frozen = g_pixels[0] & 0xFFFFFF;
        log_line("frozen " + hex(g_frozen));
    }
    paint();
}

void take_keymap(const Message &m) {
    std::string head;
    void *p = mmap(nullptr, m.code, PROT_READ, MAP_PRIVATE, m.fd, 0);
    if (p != MAP_FAILED) {
        head.assign(static_cast<const char *>(p), std::min<size_t>(m.code, 10));
        munmap(p, m.code);
    }
    // A map the receiver could change would not be the holder's any more.
    bool sealed = (fcntl(m.fd, F_GET_SEALS) & F_SEAL_WRITE) != 0;
    close(m.fd);
    log_line("keymap " + std::to_string(m.code) + " " + head + (sealed ? " sealed" : " open"));
}

}  // namespace

int main() {
    const char *log = std::getenv("FAKE_DRAWER_LOG");
    if (log) g_log = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::string mode = std::getenv("FAKE_DRAWER_MODE") ? std::getenv("FAKE_DRAWER_MODE") : "";
    const char *end_key = std::getenv("FAKE_DRAWER_END_KEY");
    unsigned end = end_key ? static_cast<unsigned>(std::atoi(end_key)) : 0;
    const char *ask_key = std::getenv("FAKE_DRAWER_ASK_KEY");
    unsigned ask = ask_key ? static_cast<unsigned>(std::atoi(ask_key)) : 0;
    bool shown = false;
    const char *holder_fd = std::getenv("SWEETSAV_HOLDER_FD");
    log_line(std::string("start ") + (holder_fd ? holder_fd : "-") + " " +
             std::to_string(getpid()));
    if (mode == "die") std::abort();
    Display *own = mode == "x11" ? XOpenDisplay(nullptr) : nullptr;
    (void)own;
    for (;;) {
        pollfd p{3, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        Message m;
        Received r = lockcore::channel::receive(3, m);
        if (r == Received::Closed) return 0;
        if (r != Received::Message) continue;
        switch (m.kind) {
        case Kind::Screen:
            take_screen(m, mode == "shrink");
            if (mode == "lie" && log && access((std::string(log) + ".lied").c_str(), F_OK) != 0) {
                close(open((std::string(log) + ".lied").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                           0600));
                log_line("lie");
                Message ping;
                ping.kind = Kind::Ping;
                send(ping);
            }
            break;
        case Kind::Keymap:
            take_keymap(m);
            break;
        case Kind::Modifiers:
            log_line("modifiers " + std::to_string(m.depressed) + " " + std::to_string(m.latched) +
                     " " + std::to_string(m.locked) + " " + std::to_string(m.group));
            break;
        case Kind::Key:
            log_line("key " + std::to_string(m.code) + " " + (m.down ? "1" : "0"));
            if (m.down && m.code == end) {
                if (mode == "exit") return 0;
                Message v;
                v.kind = Kind::Verdict;
                send(v);
                break;
            }
            if (m.down && m.code == ask) {
                Message w;
                w.kind = Kind::Warp;
                w.x = 5000;
                w.y = 7;
                send(w);
                Message b;
                b.kind = Kind::Beep;
                send(b);
                Message p;
                p.kind = Kind::Pointer;
                shown = !shown;
                p.code = shown ? 1 : 0;
                send(p);
                break;
            }
            if (m.down) {
                ++g_colour;
                paint();
            }
            break;
        case Kind::Motion:
            log_line("motion " + std::to_string(m.x) + " " + std::to_string(m.y));
            break;
        case Kind::Button:
            log_line("button " + std::to_string(m.code) + " " + (m.down ? "1" : "0"));
            break;
        case Kind::Ping:
            if (mode != "mute") {
                Message pong;
                pong.kind = Kind::Pong;
                pong.serial = m.serial;
                send(pong);
            }
            break;
        default:
            break;
        }
    }
}
