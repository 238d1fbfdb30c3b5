// The guard's channel format: each kind of message as its bytes lie, written out by hand, and
// the strict parser refusing every message that is not exactly one of them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "guard/channel.h"

namespace {

using guard_channel::Kind;
using guard_channel::Message;
using Bytes = std::vector<uint8_t>;

// Messages of 16 bytes are encoded and parsed, and compared with arrays written out by hand. One
// test goes both ways with valid messages. The other starts from a valid one and spoils a single
// byte or the length, so that a refusal has just that cause, and then tries kinds with fields they
// may not carry.
bool Parse(const Bytes &b, Message &m) { return guard_channel::parse(b.data(), b.size(), m); }

TEST(GuardChannel, MessagesLieAsDocumented) {
    Message key;
    key.kind = Kind::Key;
    key.code = 38;
    key.down = true;
    key.state = 0x2001;  // Shift, in the second keyboard group
    key.x = 300;
    key.y = 513;
    uint8_t out[guard_channel::kSize];
    guard_channel::encode(key, out);
    // Numbers lie low byte first: 0x2001 as 01 20, 300 (0x012C) as 2C 01, and 513 (0x0201) as 01
    // 02.
    const Bytes want = {0xC5, 1, 38, 1, 0x01, 0x20, 0x2C, 0x01, 0x01, 0x02, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(out, out + sizeof out), want);

    Message ping;
    ping.kind = Kind::Ping;
    ping.serial = 0x01020304;
    // The buffer still holds the key message, so the zeros expected below also prove that encoding
    // clears the fields a ping does not use.
    guard_channel::encode(ping, out);
    const Bytes want_ping = {0xC5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0, 0};
    EXPECT_EQ(Bytes(out, out + sizeof out), want_ping);

    Message m;
    ASSERT_TRUE(Parse(want, m));
    EXPECT_EQ(m.kind, Kind::Key);
    EXPECT_EQ(m.code, 38);
    EXPECT_TRUE(m.down);
    EXPECT_EQ(m.state, 0x2001);
    EXPECT_EQ(m.x, 300);
    EXPECT_EQ(m.y, 513);
    ASSERT_TRUE(Parse(want_ping, m));
    EXPECT_EQ(m.serial, 0x01020304u);
}

TEST(GuardChannel, OnlyExactlyValidMessagesAreTaken) {
    const Bytes key = {0xC5, 1, 38, 1, 0, 0, 10, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    Message m;
    ASSERT_TRUE(Parse(key, m));
    struct Case {
        const char *what;
        int at;
        uint8_t value;
    } cases[] = {
        {"another version", 0, 0xC6},      {"no kind", 1, 0},
        {"an unknown kind", 1, 9},         {"a keycode X never sends", 2, 7},
        {"down neither 0 nor 1", 3, 2},    {"state bits beyond the groups", 5, 0x80},
        {"a negative x", 7, 0x80},         {"a negative y", 9, 0xFF},
        {"a serial on input", 10, 1},      {"reserved bytes set", 14, 1},
        {"the last reserved byte", 15, 1},
    };
    // Each row changes one byte of the valid key. Setting byte 7 to 0x80, for example, turns x
    // from 10 into 0x800A, which is negative as a signed 16-bit number.
    for (const Case &c : cases) {
        Bytes b = key;
        b[static_cast<size_t>(c.at)] = c.value;
        EXPECT_FALSE(Parse(b, m)) << c.what;
    }
    // One byte less and one more than a message are the nearest wrong sizes. The longer ones are
    // padded with zeros, so their length is all that is wrong.
    for (size_t size : {size_t{0}, size_t{15}, size_t{17}, size_t{32}}) {
        Bytes b = key;
        b.resize(size);
        EXPECT_FALSE(Parse(b, m)) << size << " bytes";
    }
    EXPECT_FALSE(guard_channel::parse(nullptr, 16, m));

    // Fields a kind does not use must be zero.
    const Bytes motion_with_code = {0xC5, 2, 1, 0, 0, 0, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    // The button code 8 is refused although the other fields hold plausible values.
    const Bytes button_eight = {0xC5, 3, 8, 1, 0, 0, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    const Bytes ping_with_place = {0xC5, 4, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const Bytes verdict_with_serial = {0xC5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (const Bytes *b :
         {&motion_with_code, &button_eight, &ping_with_place, &verdict_with_serial})
        EXPECT_FALSE(Parse(*b, m));
    const Bytes pointer_two = {0xC5, 8, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Parse(pointer_two, m)) << "the pointer is shown or hidden, nothing else";
    const Bytes pointer_shown = {0xC5, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(Parse(pointer_shown, m));
    EXPECT_EQ(m.kind, Kind::Pointer);
    EXPECT_EQ(m.code, 1);
    const Bytes verdict = {0xC5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(Parse(verdict, m));
    EXPECT_EQ(m.kind, Kind::Verdict);
    // The parser takes kinds of both directions, so whether a kind may come from the guard is a
    // separate question for the receiver.
    EXPECT_FALSE(guard_channel::from_guard(Kind::Verdict));
    EXPECT_TRUE(guard_channel::from_guard(Kind::Key));
}

}  // namespace
