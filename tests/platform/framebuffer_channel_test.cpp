// The framebuffer display's side of the holder's channel: opening on the first Screen and
// Keymap, pointer input as the X11 display makes it, pings, the pointer moved, the sound, the
// verdict and the checks of an entry, and the end of the channel.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "tests/support/framebuffer_fixture.h"

namespace {

using lockcore::channel::Kind;
using lockcore::channel::Message;
using plat::Event;
using plat::EventKind;
using plat::MouseButton;

class FramebufferChannel : public sweet_test::FramebufferTest {};

TEST_F(FramebufferChannel, ButtonsAndTheWheelComeAsTheX11DisplayMakesThem) {
    Open();
    struct Case {
        uint32_t button;
        bool down;
        bool event;  // the wheel's releases make none
        EventKind kind;
        MouseButton b;
    } cases[] = {
        {1, true, true, EventKind::ButtonDown, MouseButton::Left},
        {1, false, true, EventKind::ButtonUp, MouseButton::Left},
        {2, true, true, EventKind::ButtonDown, MouseButton::Middle},
        {3, false, true, EventKind::ButtonUp, MouseButton::Right},
        {4, true, true, EventKind::ButtonDown, MouseButton::WheelUp},
        {4, false, false, EventKind::ButtonUp, MouseButton::WheelUp},
        {5, true, true, EventKind::ButtonDown, MouseButton::WheelDown},
        {6, true, true, EventKind::ButtonDown, MouseButton::WheelLeft},
        {7, true, true, EventKind::ButtonDown, MouseButton::WheelRight},
        {7, false, false, EventKind::ButtonUp, MouseButton::WheelRight},
    };
    for (const Case &c : cases) {
        Message m;
        m.kind = Kind::Button;
        m.code = c.button;
        m.down = c.down;
        m.x = 10 + static_cast<int>(c.button);
        m.y = 20;
        ASSERT_TRUE(holder.send(m));
        std::vector<Event> ev = Pump();
        SCOPED_TRACE("button " + std::to_string(c.button) + (c.down ? " down" : " up"));
        if (!c.event) {
            EXPECT_TRUE(ev.empty());
            continue;
        }
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, c.kind);
        EXPECT_EQ(ev[0].button, c.b);
        EXPECT_EQ(ev[0].x, m.x);
        EXPECT_EQ(ev[0].y, 20);
        int x = 0, y = 0;
        display->cursor_pos(x, y);
        EXPECT_EQ(x, m.x) << "the pointer is where the button was pressed";
    }
}

TEST_F(FramebufferChannel, PingsAreAnsweredAndThePointerMovedOnTheScreenOnly) {
    Open(64, 48);
    Message ping;
    ping.kind = Kind::Ping;
    ping.serial = 0xC0FFEE;
    ASSERT_TRUE(holder.send(ping));
    EXPECT_TRUE(Pump().empty());
    std::vector<Message> pongs = Sent(Kind::Pong);
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_EQ(pongs[0].serial, 0xC0FFEEu);

    struct Case {
        int x, y, to_x, to_y;
    } cases[] = {{10, 12, 10, 12}, {500, -7, 63, 0}, {-1, 48, 0, 47}, {63, 47, 63, 47}};
    for (const Case &c : cases) {
        display->set_cursor_pos(c.x, c.y);
        std::vector<Message> warps = Sent(Kind::Warp);
        ASSERT_EQ(warps.size(), 1u);
        EXPECT_EQ(warps[0].x, c.to_x);
        EXPECT_EQ(warps[0].y, c.to_y);
        int x = -1, y = -1;
        display->cursor_pos(x, y);
        EXPECT_EQ(x, c.to_x);
        EXPECT_EQ(y, c.to_y);
    }
    display->beep();
    EXPECT_EQ(Sent(Kind::Beep).size(), 1u);
    EXPECT_FALSE(display->decorates(plat::NativeRole::Dialog));
}

TEST_F(FramebufferChannel, TheVerdictAndTheChecksOfAnEntryGoToTheHolder) {
    Open();
    plat::framebuffer::send_verdict();
    EXPECT_EQ(Sent(Kind::Verdict).size(), 1u);

    uint32_t first = plat::framebuffer::start_check("pw1");
    uint32_t second = plat::framebuffer::start_check("\xC3\xA9t\xC3\xA9");
    EXPECT_NE(first, second);
    std::vector<Message> checks = Sent(Kind::Check);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].serial, first);
    EXPECT_EQ(checks[0].text, "pw1");
    EXPECT_EQ(checks[1].text, "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(plat::framebuffer::check_result(first));

    Message answer;
    answer.kind = Kind::CheckResult;
    answer.serial = second;
    answer.code = lockcore::channel::CheckRight;
    ASSERT_TRUE(holder.send(answer));
    answer.serial = first;
    answer.code = lockcore::channel::CheckWrong;
    ASSERT_TRUE(holder.send(answer));
    answer.serial = 999;  // never asked: no answer to anything
    answer.code = lockcore::channel::CheckRight;
    ASSERT_TRUE(holder.send(answer));
    EXPECT_EQ(plat::framebuffer::check_result(first), lockcore::channel::CheckWrong);
    EXPECT_EQ(plat::framebuffer::check_result(second), lockcore::channel::CheckRight);
    EXPECT_FALSE(plat::framebuffer::check_result(999));

    // An entry too long for the channel is never sent, and fails at once rather than never.
    uint32_t long_one = plat::framebuffer::start_check(std::string(5000, 'x'));
    EXPECT_TRUE(Sent(Kind::Check).empty());
    EXPECT_EQ(plat::framebuffer::check_result(long_one), lockcore::channel::CheckFailed);
}

TEST_F(FramebufferChannel, TheHolderClosingItsEndIsTheEndOfTheRun) {
    Open();
    holder.close_channel();
    Event e;
    ASSERT_TRUE(display->wait_event(e, std::nullopt));
    EXPECT_EQ(e.kind, EventKind::Terminate);
    // Once told, a wait keeps its time instead of saying it again.
    int64_t start = plat::now_ms();
    EXPECT_FALSE(display->wait_event(e, start + 30));
    EXPECT_GE(plat::now_ms(), start + 30);
    // Nothing is sent on a closed channel, and nothing breaks for it.
    display->beep();
    plat::framebuffer::send_verdict();
}

TEST_F(FramebufferChannel, OpeningRefusesMemorySmallerThanTheScreenAndDropsEarlyInput) {
    ASSERT_TRUE(holder.ok());
    // A Screen whose memory is 16 bytes for a 64 x 48 screen: touching it would end the process.
    int small = memfd_create("small", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(small, 16), 0);
    Message bad;
    bad.kind = Kind::Screen;
    bad.width = 64;
    bad.height = 48;
    bad.stride = 256;
    bad.fd = small;
    ASSERT_TRUE(holder.send(bad));
    close(small);
    // A key before the screen was typed at no saver.
    ASSERT_TRUE(holder.send_key(38, true));
    ASSERT_TRUE(holder.send_screen(40, 30, 0x336699));
    ASSERT_TRUE(holder.send_keymap("us"));
    std::string error;
    display = plat::framebuffer::open(holder.take_drawer_end(), error);
    ASSERT_TRUE(display) << error;
    EXPECT_EQ(display->screen_width(), 40);
    EXPECT_EQ(display->screen_height(), 30);
    EXPECT_TRUE(Pump().empty()) << "the early key was dropped";
}

TEST_F(FramebufferChannel, OpeningFailsWithAReasonWhenTheHolderGoesFirst) {
    ASSERT_TRUE(holder.send_screen(40, 30, 0x336699));
    holder.close_channel();
    std::string error;
    std::unique_ptr<plat::Backend> b = plat::framebuffer::open(holder.take_drawer_end(), error);
    EXPECT_FALSE(b);
    EXPECT_NE(error.find("holder"), std::string::npos) << error;
}

}  // namespace
