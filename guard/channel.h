// The channel between the guard and the saver it runs: fixed 16-byte messages over a
// SOCK_SEQPACKET socketpair, one message per packet. Both ends refuse anything not exactly so.
#pragma once
#include <cstddef>
#include <cstdint>

namespace guard_channel {

constexpr std::size_t kSize = 16;
constexpr uint8_t kMagic = 0xC5;  // the format's version; any change gets a new value

// Layout, little-endian: magic, kind, code, down, state (16 bits), x, y (16-bit signed),
// serial (32 bits), two zero bytes.
enum class Kind : uint8_t {
    Key = 1,      // guard to saver: code the X keycode (8-255), down, state, x and y on the root
    Motion = 2,   // guard to saver: state, x, y
    Button = 3,   // guard to saver: code the X button (1-3, the wheel 4-7), down, state, x, y
    Ping = 4,     // guard to saver: serial, to be answered
    Pong = 5,     // saver to guard: the serial of the ping answered
    Frame = 6,    // saver to guard: its first frame is on the screen
    Verdict = 7,  // saver to guard: the right password was given
    Pointer = 8,  // saver to guard: code 1 to show the pointer (over a dialog), 0 to hide it
};

struct Message {
    Kind kind = Kind::Ping;
    uint8_t code = 0;
    bool down = false;
    uint16_t state = 0;  // X modifier and button state, with the keyboard group
    int16_t x = 0, y = 0;
    uint32_t serial = 0;
};

// Whether the guard is the one that sends messages of this kind.
bool from_guard(Kind k);

void encode(const Message &m, uint8_t out[kSize]);

// True, with the message in out, only for exactly kSize bytes that form a valid message; fields
// that a kind does not use must be zero.
bool parse(const uint8_t *data, std::size_t size, Message &out);

}  // namespace guard_channel
