// The holder's channel: messages as their bytes lie, written out by hand; the strict parser
// refusing what is not exactly one message; descriptors travelling with the two kinds that
// carry one, and only with them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "lockcore/channel.h"

namespace {

using namespace lockcore::channel;
using Bytes = std::vector<uint8_t>;

TEST(LockcoreChannel, MessagesLieAsDocumented) {
    Message key;
    key.kind = Kind::Key;
    key.code = 38;
    key.down = true;
    Bytes out;
    ASSERT_TRUE(encode(key, out));
    // Byte 2 starts a little-endian length of the whole packet, its four header bytes included: 4
    // + 4 for the code + 4 for the down flag and its three zero bytes = 12.
    EXPECT_EQ(out, (Bytes{0xC6, 4, 12, 0, 38, 0, 0, 0, 1, 0, 0, 0}));

    Message damage;
    damage.kind = Kind::Damage;
    damage.boxes = {Box{1, 2, 3, 0x104}};
    // The buffer still holds the key message, so encode must replace its contents rather than
    // append to them.
    ASSERT_TRUE(encode(damage, out));
    // The height 0x104 lies as 4, 1, 0, 0, low byte first. Length 24 is 4 of header, 4 of box
    // count and 16 for the one box.
    EXPECT_EQ(out, (Bytes{0xC6, 33, 24, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1,
                          0, 0}));
    Message back;
    ASSERT_TRUE(parse(out, 0, back));
    EXPECT_EQ(back.boxes, damage.boxes);

    Message check;
    check.kind = Kind::Check;
    check.serial = 7;
    check.text = "h\xC3\xA9";
    ASSERT_TRUE(encode(check, out));
    // The text is counted in bytes, not characters: two characters make 3 bytes, and 4 + 4 + 4 + 3
    // = 15 shows that no padding follows them.
    EXPECT_EQ(out, (Bytes{0xC6, 38, 15, 0, 7, 0, 0, 0, 3, 0, 0, 0, 'h', 0xC3, 0xA9}));
}

TEST(LockcoreChannel, ParserRefusesWhatIsNotExactlyOneMessage) {
    const Bytes key = {0xC6, 4, 12, 0, 38, 0, 0, 0, 1, 0, 0, 0};
    Message m;
    // The unaltered key must parse first, or the refusals below would prove nothing about the
    // bytes changed in them.
    ASSERT_TRUE(parse(key, 0, m));
    struct Case {
        const char *what;
        // Except in the wrong-length case, which claims 13 for 12 bytes, each length field matches
        // its packet, so the refusal has to come from the fault named.
        Bytes bytes;
        int fds;
    } cases[] = {
        {"another magic", {0xC5, 4, 12, 0, 38, 0, 0, 0, 1, 0, 0, 0}, 0},
        {"a length that is not the packet's", {0xC6, 4, 13, 0, 38, 0, 0, 0, 1, 0, 0, 0}, 0},
        {"a short body", {0xC6, 4, 8, 0, 38, 0, 0, 0}, 0},
        {"down neither 0 nor 1", {0xC6, 4, 12, 0, 38, 0, 0, 0, 2, 0, 0, 0}, 0},
        {"padding not zero", {0xC6, 4, 12, 0, 38, 0, 0, 0, 1, 0, 1, 0}, 0},
        {"a keycode below 8", {0xC6, 4, 12, 0, 7, 0, 0, 0, 1, 0, 0, 0}, 0},
        {"a descriptor with a key", key, 1},
        {"an unknown kind", {0xC6, 9, 4, 0}, 0},
        {"a screen without its descriptor",
         {0xC6, 1, 32, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0},
         0},
        {"a damage of no boxes", {0xC6, 33, 8, 0, 0, 0, 0, 0}, 0},
        {"a box of no width", {0xC6, 33, 24, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               1, 0, 0, 0}, 0},
        {"a button past 7", {0xC6, 6, 16, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"a verdict with a body", {0xC6, 37, 5, 0, 0}, 0},
    };
    for (const Case &c : cases) EXPECT_FALSE(parse(c.bytes, c.fds, m)) << c.what;
}

TEST(LockcoreChannel, DescriptorsTravelOnlyWithTheirKinds) {
    int sv[2];
    // SOCK_SEQPACKET keeps packet boundaries, so one receive takes exactly one message.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    Message keymap;
    keymap.kind = Kind::Keymap;
    keymap.code = 100;
    keymap.fd = pipefd[0];
    ASSERT_TRUE(send(sv[0], keymap));
    Message got;
    ASSERT_EQ(receive(sv[1], got), Received::Message);
    EXPECT_EQ(got.kind, Kind::Keymap);
    EXPECT_EQ(got.code, 100u);
    ASSERT_GE(got.fd, 0);
    // A byte written to the pipe and read through the received descriptor proves that it refers to
    // the same pipe.
    ASSERT_EQ(write(pipefd[1], "x", 1), 1);
    char c = 0;
    EXPECT_EQ(read(got.fd, &c, 1), 1);
    // The receiver owns a descriptor of its own; the sender's pipefd[0] stays open and serves
    // again below.
    close(got.fd);

    Message ping;
    ping.kind = Kind::Ping;
    ping.fd = pipefd[0];
    EXPECT_FALSE(send(sv[0], ping)) << "a ping never carries a descriptor";
    // The refused ping must have put nothing on the socket, and receive must report that without
    // waiting.
    EXPECT_EQ(receive(sv[1], got), Received::Nothing);
    ASSERT_EQ(::send(sv[0], "junk", 4, 0), 4);
    EXPECT_EQ(receive(sv[1], got), Received::Bad);
    close(sv[0]);
    EXPECT_EQ(receive(sv[1], got), Received::Closed);
    close(sv[1]);
    close(pipefd[0]);
    close(pipefd[1]);
}

}  // namespace
