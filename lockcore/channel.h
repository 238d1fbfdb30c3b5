// The channel between the holder of the screen and the drawing process it runs: messages of a
// header and a body over a SOCK_SEQPACKET socketpair, one message per packet, a descriptor along
// with the two kinds that hand over memory. Both ends refuse anything not exactly so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lockcore::channel {

constexpr uint8_t kMagic = 0xC6;  // the format's version; any change gets a new value
constexpr std::size_t kHeader = 4;
constexpr std::size_t kMaxSize = 4096;  // a whole message, header included
constexpr std::size_t kMaxRects = 240;  // changed rectangles in one Damage
constexpr std::size_t kMaxMonitors = 16;
constexpr std::size_t kMaxEntry = 1024;  // bytes of a typed entry to check

// Header, little-endian: magic, kind, the whole message's length (16 bits). The bodies:
enum class Kind : uint8_t {
    // holder to drawing process
    Screen = 1,     // fd: the framebuffer (memfd, 0x00RRGGBB words, `stride` bytes a row, first
                    // the frozen screen image); width, height, stride, dpi (32 bits each), the
                    // pointer x, y, monitor count n (32 bits), n boxes. Sent first and on every
                    // change of the screen; each one replaces the framebuffer before it.
    Keymap = 2,     // fd: the keyboard's map as XKB text (v1), `code` its size in bytes
    Modifiers = 3,  // depressed, latched, locked, group (32 bits each), as the keyboard has them
    Key = 4,        // keycode (XKB's, 8-65535, 32 bits), down (8 bits), three zero bytes
    Motion = 5,     // x, y (32-bit signed, screen coordinates)
    Button = 6,     // button (8 bits: 1-3, the wheel 4-7), down (8 bits), two zero bytes, x, y
    Ping = 7,       // serial (32 bits), to be answered with a Pong
    CheckResult = 8,  // serial (32 bits), result (8 bits: CheckRight, CheckWrong, CheckFailed),
                      // three zero bytes: the answer to a Check
    // drawing process to holder
    Pong = 32,     // serial (32 bits) of the ping answered
    Damage = 33,   // count n (32 bits, 1-kMaxRects), n boxes: framebuffer pixels to show now;
                   // the first Damage is the first frame
    Pointer = 34,  // shown (8 bits, 0 or 1: the arrow over a dialog), three zero bytes
    Warp = 35,     // x, y (32-bit signed): move the pointer there
    Beep = 36,     // no body: the warning sound
    Verdict = 37,  // no body: the run may end (the right password was given)
    Check = 38,    // serial (32 bits), length (32 bits, 0-kMaxEntry), the typed entry in UTF-8
};

enum CheckResultCode : uint8_t { CheckRight = 0, CheckWrong = 1, CheckFailed = 2 };

// A box of pixels: x, y, w, h, 32-bit signed each; w and h at least 1, x and y at least 0.
struct Box {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box &) const = default;
};

struct Message {
    Kind kind = Kind::Ping;
    uint32_t serial = 0;   // Ping, Pong, Check, CheckResult
    int32_t x = 0, y = 0;  // Motion, Button, Warp; Screen: the pointer
    // Key: the keycode; Button: the button; Pointer: shown; CheckResult: the result;
    // Keymap: the map's size in bytes
    uint32_t code = 0;
    bool down = false;                            // Key, Button
    uint32_t depressed = 0, latched = 0, locked = 0, group = 0;  // Modifiers
    int32_t width = 0, height = 0, stride = 0, dpi = 96;         // Screen
    std::vector<Box> boxes;  // Damage: the changed rectangles; Screen: the monitors
    std::string text;        // Check: the entry (wiped by whoever is done with it)
    int fd = -1;             // Screen, Keymap: the descriptor (the receiver owns what it gets)
};

// Whether the holder is the one that sends messages of this kind.
bool from_holder(Kind k);
// Whether a message of this kind comes with exactly one descriptor (all others with none).
bool carries_fd(Kind k);

// The bytes of a message (its descriptor travels beside them). False when the message cannot
// be written as valid (too many boxes, an entry too long, a field out of range).
bool encode(const Message &m, std::vector<uint8_t> &out);

// True, with the message in out, only for bytes that form exactly one valid message and the
// number of descriptors its kind carries; out.fd is not set here (the caller hands it in).
bool parse(std::span<const uint8_t> data, int fd_count, Message &out);

// Sends a message on the socket without waiting, its descriptor with it; false when it could
// not be sent whole (a full socket drops it: neither end ever waits for the other).
bool send(int sock, const Message &m);

enum class Received { Message, Nothing, Closed, Bad };
// Takes the next message off the socket without waiting. Nothing: none is waiting; Closed: the
// other end has gone; Bad: a packet that is not one valid message (any descriptors it brought
// are closed). Descriptors received are close-on-exec.
Received receive(int sock, Message &out);

}  // namespace lockcore::channel
