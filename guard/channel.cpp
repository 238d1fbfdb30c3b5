// Encoding and strict parsing of the guard's channel messages; no allocation, no I/O.
#include "guard/channel.h"

namespace guard_channel {

namespace {

// Bit 15 is the one left out: parse refuses a state of 0x8000, so senders mask with the same value
// first.
constexpr uint16_t kStateBits = 0x7FFF;  // Shift..Button5 and the two keyboard group bits

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool from_guard(Kind k) {
    return k == Kind::Key || k == Kind::Motion || k == Kind::Button || k == Kind::Ping;
}

// Checks nothing: a message that parse would refuse is written all the same.
void encode(const Message &m, uint8_t out[kSize]) {
    out[0] = kMagic;
    out[1] = static_cast<uint8_t>(m.kind);
    out[2] = m.code;
    out[3] = m.down ? 1 : 0;
    put16(out + 4, m.state);
    put16(out + 6, static_cast<uint16_t>(m.x));
    put16(out + 8, static_cast<uint16_t>(m.y));
    // Low half first: serial 0x00012345 goes out as 45 23 01 00.
    put16(out + 10, static_cast<uint16_t>(m.serial));
    put16(out + 12, static_cast<uint16_t>(m.serial >> 16));
    out[14] = out[15] = 0;
}

bool parse(const uint8_t *data, std::size_t size, Message &out) {
    // The size is tested before any byte is read, so a short or empty packet is never read past
    // its end.
    if (!data || size != kSize || data[0] != kMagic || data[14] || data[15]) return false;
    Message m;
    uint8_t kind = data[1], down = data[3];
    m.code = data[2];
    m.state = get16(data + 4);
    m.x = static_cast<int16_t>(get16(data + 6));
    m.y = static_cast<int16_t>(get16(data + 8));
    // Widened before the shift, since a uint16_t would be promoted to int and a high top bit would
    // overflow it.
    m.serial = get16(data + 10) | (static_cast<uint32_t>(get16(data + 12)) << 16);
    if (down > 1) return false;
    m.down = down == 1;
    bool input = kind >= 1 && kind <= 3;
    if (input) {
        if ((m.state & ~kStateBits) || m.x < 0 || m.y < 0 || m.serial) return false;
        if (kind == 1 && m.code < 8) return false;
        if (kind == 2 && (m.code || down)) return false;
        if (kind == 3 && (m.code < 1 || m.code > 7)) return false;
    } else if (kind >= 4 && kind <= 8) {
        if (down || m.state || m.x || m.y) return false;
        if (m.code > (kind == 8 ? 1 : 0)) return false;
        // Only kinds 4 and 5, ping and pong, may carry a serial.
        if (kind >= 6 && m.serial) return false;
    } else {
        return false;
    }
    m.kind = static_cast<Kind>(kind);
    // Written only once every check has passed, so a refused message leaves the caller's out
    // untouched.
    out = m;
    return true;
}

}  // namespace guard_channel
