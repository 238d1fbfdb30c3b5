// Encoding, strict parsing and the non-blocking sending and taking of the channel's messages.
#include "lockcore/channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lockcore::channel {

namespace {

// Coordinates run from 0 to 32767, so a size may be one more, 32768, to take in all of them.
constexpr int32_t kMaxCoord = 32767;

// Least significant byte first whatever the machine's own order: 0x0102 goes out as 02 01 00 00.
void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The top byte is cast before its shift, since 128 or more shifted by 24 as an int would run into
// the sign bit.
uint32_t get32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool coord_ok(int32_t v) { return v >= 0 && v <= kMaxCoord; }

// Each field is checked alone; whether the box lies within the screen is not decided here. A value
// above 0x7FFFFFFF on the wire arrives negative and fails.
bool box_ok(const Box &b) {
    return coord_ok(b.x) && coord_ok(b.y) && b.w >= 1 && b.h >= 1 && b.w <= kMaxCoord + 1 &&
           b.h <= kMaxCoord + 1;
}

void put_box(std::vector<uint8_t> &out, const Box &b) {
    put32(out, static_cast<uint32_t>(b.x));
    put32(out, static_cast<uint32_t>(b.y));
    put32(out, static_cast<uint32_t>(b.w));
    put32(out, static_cast<uint32_t>(b.h));
}

Box get_box(const uint8_t *p) {
    return Box{static_cast<int32_t>(get32(p)), static_cast<int32_t>(get32(p + 4)),
               static_cast<int32_t>(get32(p + 8)), static_cast<int32_t>(get32(p + 12))};
}

// What each kind's fields may hold, the same rule for writing and for reading.
bool valid(const Message &m) {
    // The && order matters for Screen: width is bounded first, so width * 4 is at most 131072 and
    // cannot overflow. A width of 1920 needs a stride of at least 7680.
    switch (m.kind) {
    case Kind::Screen:
        return m.width >= 1 && m.width <= kMaxCoord + 1 && m.height >= 1 &&
               m.height <= kMaxCoord + 1 && m.stride >= m.width * 4 && m.stride % 4 == 0 &&
               m.dpi >= 24 && m.dpi <= 1200 && m.x >= -kMaxCoord && m.x <= kMaxCoord &&
               m.y >= -kMaxCoord && m.y <= kMaxCoord && m.boxes.size() <= kMaxMonitors &&
               [&] {
                   for (const Box &b : m.boxes)
                       if (!box_ok(b)) return false;
                   return true;
               }();
    case Kind::Keymap:
        return m.code >= 1 && m.code <= (1u << 24);
    case Kind::Key:
        return m.code >= 8 && m.code <= 0xFFFF;
    case Kind::Button:
        return m.code >= 1 && m.code <= 7 && coord_ok(m.x) && coord_ok(m.y);
    case Kind::Motion:
    case Kind::Warp:
        // Unlike a Button's, these positions may be negative.
        return m.x >= -kMaxCoord && m.x <= kMaxCoord && m.y >= -kMaxCoord && m.y <= kMaxCoord;
    case Kind::CheckResult:
        return m.code <= CheckFailed;
    case Kind::Damage:
        // Damage must name at least one box, while a Screen may come with none.
        if (m.boxes.empty() || m.boxes.size() > kMaxRects) return false;
        for (const Box &b : m.boxes)
            if (!box_ok(b)) return false;
        return true;
    case Kind::Pointer:
        return m.code <= 1;
    case Kind::Check:
        return m.text.size() <= kMaxEntry;
    case Kind::Modifiers:
    case Kind::Ping:
    case Kind::Pong:
    case Kind::Beep:
    case Kind::Verdict:
        return true;
    }
    // Reached only by a kind value that has no case above.
    return false;
}

// The gap from 9 to 31 leaves the two directions apart: numbers below 32 come from the holder, as
// from_holder has it.
bool known(uint8_t k) {
    return (k >= 1 && k <= 8) || (k >= 32 && k <= 38);
}

}  // namespace

// Neither send nor receive asks this, so a caller that cares about the direction has to.
bool from_holder(Kind k) { return static_cast<uint8_t>(k) < 32; }

// send and parse both hold to this: exactly one descriptor with these two kinds, none with the
// others.
bool carries_fd(Kind k) { return k == Kind::Screen || k == Kind::Keymap; }

// On failure out is left empty, so a caller never holds half a message.
bool encode(const Message &m, std::vector<uint8_t> &out) {
    out.clear();
    if (!valid(m)) return false;
    // The two zeros keep the place of the total length, which is known only once the body is
    // written.
    out = {kMagic, static_cast<uint8_t>(m.kind), 0, 0};
    switch (m.kind) {
    case Kind::Screen:
        put32(out, static_cast<uint32_t>(m.width));
        put32(out, static_cast<uint32_t>(m.height));
        put32(out, static_cast<uint32_t>(m.stride));
        put32(out, static_cast<uint32_t>(m.dpi));
        put32(out, static_cast<uint32_t>(m.x));
        put32(out, static_cast<uint32_t>(m.y));
        // The count lets parse check the length: two boxes make a body of 28 + 2 * 16 = 60 bytes.
        put32(out, static_cast<uint32_t>(m.boxes.size()));
        for (const Box &b : m.boxes) put_box(out, b);
        break;
    case Kind::Keymap:
        put32(out, m.code);
        break;
    case Kind::Modifiers:
        put32(out, m.depressed);
        put32(out, m.latched);
        put32(out, m.locked);
        put32(out, m.group);
        break;
    case Kind::Key:
        put32(out, m.code);
        out.insert(out.end(), {static_cast<uint8_t>(m.down ? 1 : 0), 0, 0, 0});
        break;
    case Kind::Motion:
    case Kind::Warp:
        put32(out, static_cast<uint32_t>(m.x));
        put32(out, static_cast<uint32_t>(m.y));
        break;
    case Kind::Button:
        out.insert(out.end(), {static_cast<uint8_t>(m.code), static_cast<uint8_t>(m.down ? 1 : 0),
                               0, 0});
        put32(out, static_cast<uint32_t>(m.x));
        put32(out, static_cast<uint32_t>(m.y));
        break;
    case Kind::Ping:
    case Kind::Pong:
        put32(out, m.serial);
        break;
    case Kind::CheckResult:
        put32(out, m.serial);
        out.insert(out.end(), {static_cast<uint8_t>(m.code), 0, 0, 0});
        break;
    case Kind::Damage:
        put32(out, static_cast<uint32_t>(m.boxes.size()));
        for (const Box &b : m.boxes) put_box(out, b);
        break;
    case Kind::Pointer:
        out.insert(out.end(), {static_cast<uint8_t>(m.code), 0, 0, 0});
        break;
    case Kind::Beep:
    case Kind::Verdict:
        break;
    case Kind::Check:
        put32(out, m.serial);
        put32(out, static_cast<uint32_t>(m.text.size()));
        // No terminator is written; the length in front marks the end.
        out.insert(out.end(), m.text.begin(), m.text.end());
        break;
    }
    if (out.size() > kMaxSize) {
        out.clear();
        return false;
    }
    // The length counts the header too, low byte first: 300 is stored as 0x2C, 0x01.
    out[2] = static_cast<uint8_t>(out.size());
    out[3] = static_cast<uint8_t>(out.size() >> 8);
    return true;
}

// Fills a local message and moves it to out only after the last check, so a refusal leaves out
// untouched. The descriptor itself is not stored here; receive adds it.
bool parse(std::span<const uint8_t> data, int fd_count, Message &out) {
    if (data.size() < kHeader || data.size() > kMaxSize || data[0] != kMagic || !known(data[1]))
        return false;
    if ((data[2] | (data[3] << 8)) != static_cast<int>(data.size())) return false;
    Message m;
    m.kind = static_cast<Kind>(data[1]);
    if (fd_count != (carries_fd(m.kind) ? 1 : 0)) return false;
    const uint8_t *b = data.data() + kHeader;
    size_t n = data.size() - kHeader;
    // Padding must be zero, from "from" up to but not including "to", so that a message has just
    // one accepted byte form.
    auto zero = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (b[i]) return false;
        return true;
    };
    // A flag byte of 2 or more is refused, not read as true.
    auto flag = [](uint8_t v, bool &to) {
        if (v > 1) return false;
        to = v == 1;
        return true;
    };
    switch (m.kind) {
    case Kind::Screen: {
        if (n < 28) return false;
        m.width = static_cast<int32_t>(get32(b));
        m.height = static_cast<int32_t>(get32(b + 4));
        m.stride = static_cast<int32_t>(get32(b + 8));
        m.dpi = static_cast<int32_t>(get32(b + 12));
        m.x = static_cast<int32_t>(get32(b + 16));
        m.y = static_cast<int32_t>(get32(b + 20));
        uint32_t count = get32(b + 24);
        // The limit comes before the product, which is 32 bits wide: a count of 0x10000000 times
        // 16 would wrap to 0 and let a body of 28 bytes pass.
        if (count > kMaxMonitors || n != 28 + count * 16) return false;
        for (uint32_t i = 0; i < count; ++i) m.boxes.push_back(get_box(b + 28 + i * 16));
        break;
    }
    case Kind::Keymap:
        if (n != 4) return false;
        m.code = get32(b);
        break;
    case Kind::Modifiers:
        if (n != 16) return false;
        m.depressed = get32(b);
        m.latched = get32(b + 4);
        m.locked = get32(b + 8);
        m.group = get32(b + 12);
        break;
    case Kind::Key:
        // Bytes 0 to 3 are the code, byte 4 the flag, 5 to 7 padding.
        if (n != 8 || !zero(5, 8) || !flag(b[4], m.down)) return false;
        m.code = get32(b);
        break;
    case Kind::Motion:
    case Kind::Warp:
        if (n != 8) return false;
        m.x = static_cast<int32_t>(get32(b));
        m.y = static_cast<int32_t>(get32(b + 4));
        break;
    case Kind::Button:
        if (n != 12 || !zero(2, 4) || !flag(b[1], m.down)) return false;
        m.code = b[0];
        m.x = static_cast<int32_t>(get32(b + 4));
        m.y = static_cast<int32_t>(get32(b + 8));
        break;
    case Kind::Ping:
    case Kind::Pong:
        if (n != 4) return false;
        m.serial = get32(b);
        break;
    case Kind::CheckResult:
        if (n != 8 || !zero(5, 8)) return false;
        m.serial = get32(b);
        m.code = b[4];
        break;
    case Kind::Damage: {
        if (n < 4) return false;
        uint32_t count = get32(b);
        // A count of 0 passes here and is refused by valid below.
        if (count > kMaxRects || n != 4 + count * 16) return false;
        for (uint32_t i = 0; i < count; ++i) m.boxes.push_back(get_box(b + 4 + i * 16));
        break;
    }
    case Kind::Pointer:
        if (n != 4 || !zero(1, 4)) return false;
        m.code = b[0];
        break;
    case Kind::Beep:
    case Kind::Verdict:
        if (n != 0) return false;
        break;
    case Kind::Check: {
        if (n < 8) return false;
        m.serial = get32(b);
        uint32_t len = get32(b + 4);
        if (len > kMaxEntry || n != 8 + len) return false;
        m.text.assign(reinterpret_cast<const char *>(b + 8), len);
        break;
    }
    }
    // The layout is right by now; this applies the value ranges that encode also keeps to.
    if (!valid(m)) return false;
    out = std::move(m);
    return true;
}

// Never waits: a full socket gives false and nothing is queued, so trying again is up to the
// caller. The kernel passes on a duplicate of m.fd, and the caller still has its own to close.
bool send(int sock, const Message &m) {
    std::vector<uint8_t> bytes;
    if (!encode(m, bytes)) return false;
    if (carries_fd(m.kind) != (m.fd >= 0)) return false;
    iovec iov{bytes.data(), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (m.fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr *c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &m.fd, sizeof(int));
    }
    // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE, which
    // would end the process by default.
    ssize_t n = sendmsg(sock, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(bytes.size());
}

// One recvmsg is taken as one whole message, so the socket must keep message boundaries. out
// changes only on Received::Message, and the caller then owns the descriptor in it.
Received receive(int sock, Message &out) {
    // The spare byte makes a message of kMaxSize + 1 bytes show its real size, which parse
    // refuses; a longer one sets MSG_TRUNC.
    uint8_t buf[kMaxSize + 1];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Room for more descriptors than any message carries, so that extra ones are seen and closed.
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // Descriptors arrive already close-on-exec, leaving no moment in which a program started by
    // another thread could inherit them.
    ssize_t n = recvmsg(sock, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // Nothing waiting or an interrupted call is no fault of the connection; any other error counts
    // as its end.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR
                          ? Received::Nothing
                          : Received::Closed;
    std::vector<int> fds;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // cmsg_len includes the control header: with a 16-byte header, 24 means 8 bytes of data,
        // two descriptors.
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            fds.push_back(fd);
        }
    }
    // Received descriptors are open in this process from recvmsg on, so each refusal has to close
    // them or they leak.
    auto drop = [&] {
        for (int fd : fds) close(fd);
        return Received::Bad;
    };
    // Zero bytes with a descriptor attached is not the end of the connection: it goes on to parse,
    // which finds it too short, and drop closes the descriptor.
    if (n == 0 && fds.empty()) return Received::Closed;
    if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) return drop();
    Message m;
    if (!parse(std::span<const uint8_t>(buf, static_cast<size_t>(n)), static_cast<int>(fds.size()),
               m))
        return drop();
    // parse has accepted the count, so there is at most one descriptor and front leaves none
    // behind.
    m.fd = fds.empty() ? -1 : fds.front();
    out = std::move(m);
    return Received::Message;
}

}  // namespace lockcore::channel
