// The real sweetsav as the drawing process, with the test as the holder of the screen: no X
// display, a framebuffer in a memfd painted one colour, keys as XKB keycodes. Hearts come into
// the memory with their Damage; without protection a key ends the run; with it a key opens the
// prompt in the memory, the right password gives the Verdict and exit 0, a wrong one does not;
// and a channel that is not from the process's parent is never taken.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/fake_holder.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

namespace {

using lockcore::channel::Box;
using lockcore::channel::Kind;
using lockcore::channel::Message;
using namespace std::chrono;

constexpr uint32_t kDesk = 0x123456;  // a colour no heart is painted in
using sweet_test::kStoredTestPassword;
// Keycodes of the evdev rules.
constexpr uint32_t kP = 33, kW = 25, k1 = 10, kReturn = 36, kX = 53, kB = 56, kA = 38, kD = 40,
                   kE = 26, kApostrophe = 48, kShiftL = 50;

class Drawer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(holder.ok()); }
    void TearDown() override {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Settings(bool protect, const char *stored = kStoredTestPassword) {
        home.write_ini(std::string("[ScreenSaver.Sweetsav]\nPWProtected=") + (protect ? "1" : "0") +
                       "\n[ScreenSaver]\nPassword=" + stored + "\n");
    }
    // Runs sweetsav /s with the channel as descriptor 3; through_shell: as a shell's child, so
    // that the channel's other end is not its parent.
    void Start(bool through_shell = false) {
        std::string saver = sweet_test::build_path("sweetsav");
        int fd = holder.take_drawer_end();
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (fd == 3)
                fcntl(3, F_SETFD, 0);
            else if (dup2(fd, 3) != 3)
                _exit(126);
            home.export_env();
            setenv("SWEETSAV_HOLDER_FD", "3", 1);
            if (through_shell)
                execl("/bin/sh", "sh", "-c", "\"$0\" /s; exit $?", saver.c_str(),
                      static_cast<char *>(nullptr));
            else
                execl(saver.c_str(), saver.c_str(), "/s", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fd);
        ASSERT_GT(pid_, 0);
    }
    std::optional<int> Exit(milliseconds within) {
        auto end = steady_clock::now() + within;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            if (steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    // The screen and the keymap, as the holder sends them first.
    void Show(int w, int h, const char *variant = "") {
        ASSERT_TRUE(holder.send_screen(w, h, kDesk, 0, w / 2, h / 2, {Box{0, 0, w, h}}));
        ASSERT_TRUE(holder.send_keymap("us", variant));
    }
    void Key(uint32_t k) {
        ASSERT_TRUE(holder.send_key(k, true));
        // A press that ends the run may leave nobody to hear its release: the drawing process
        // can be gone before it is sent, and what the run did is checked by its exit.
        holder.send_key(k, false);
    }
    // Pixels of the colour in the box.
    int Count(Box b, uint32_t rgb) {
        int n = 0;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x) n += holder.pixel(x, y) == rgb;
        return n;
    }
    // Waits for the first Damage, and checks that every box lies on the screen.
    void FirstFrame() {
        std::optional<Message> d = holder.wait_for(Kind::Damage, 10000);
        ASSERT_TRUE(d) << "no frame from the drawing process";
        for (const Box &b : d->boxes) {
            EXPECT_GE(b.x, 0);
            EXPECT_GE(b.y, 0);
            EXPECT_LE(b.x + b.w, holder.width());
            EXPECT_LE(b.y + b.h, holder.height());
        }
    }

    sweet_test::SaverHome home;
    sweet_test::FakeHolder holder;
    pid_t pid_ = -1;
};

TEST_F(Drawer, HeartsComeIntoTheMemoryWithTheirDamageAndAKeyEndsAnUnprotectedRun) {
    Settings(false);
    Start();
    Show(320, 240);
    FirstFrame();
    Message ping;
    ping.kind = Kind::Ping;
    ping.serial = 41;
    ASSERT_TRUE(holder.send(ping));
    std::optional<Message> pong = holder.wait_for(Kind::Pong, 5000);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->serial, 41u);
    // Hearts over the colour: the memory no longer holds it everywhere.
    Box all{0, 0, 320, 240};
    EXPECT_TRUE(
        sweet_test::wait_until([&] { return Count(all, kDesk) < 320 * 240 - 500; }, seconds(10)))
        << "no hearts in the memory";
    EXPECT_GT(Count(all, kDesk), 320 * 240 / 2) << "the frozen picture is kept under the hearts";
    EXPECT_TRUE(holder.wait_for(Kind::Damage, 2000)) << "the ticks send their damage";
    Key(kX);
    EXPECT_EQ(Exit(seconds(10)), 0);
    EXPECT_FALSE(holder.wait_for(Kind::Verdict, 0)) << "no password, no verdict";
}

TEST_F(Drawer, WithProtectionAKeyOpensThePromptAndTheRightPasswordGivesTheVerdict) {
    Settings(true);
    Start();
    Show(640, 480);
    FirstFrame();
    Box middle{220, 190, 200, 100};  // inside the prompt, which is centred on the screen
    int silver_before = Count(middle, 0xC0C0C0);
    // The waking key types its character into the prompt's field: Shift types none.
    Key(kShiftL);
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            holder.wait_for(Kind::Damage, 0);
            return Count(middle, 0xC0C0C0) > silver_before + 3000;
        },
        seconds(10)))
        << "the prompt is not in the memory";
    std::optional<Message> pointer = holder.wait_for(Kind::Pointer, 5000);
    while (pointer && pointer->code == 0) pointer = holder.wait_for(Kind::Pointer, 2000);
    EXPECT_TRUE(pointer) << "the pointer shows over the prompt, which came up under it";
    for (uint32_t k : {kP, kW, k1, kReturn}) Key(k);
    EXPECT_TRUE(holder.wait_for(Kind::Verdict, 10000));
    EXPECT_EQ(Exit(seconds(10)), 0);
}

TEST_F(Drawer, AWrongPasswordKeepsTheRunGoing) {
    Settings(true);
    Start();
    Show(640, 480);
    FirstFrame();
    Key(kX);
    Box middle{220, 190, 200, 100};
    ASSERT_TRUE(
        sweet_test::wait_until([&] { return Count(middle, 0xC0C0C0) > 3000; }, seconds(10)));
    for (uint32_t k : {kB, kA, kD, kReturn}) Key(k);
    EXPECT_FALSE(holder.wait_for(Kind::Verdict, 1500));
    EXPECT_EQ(Exit(milliseconds(10)), std::nullopt) << "a wrong password ended the run";
}

// With the dead keys of "us intl" and the locale's compose table: the dead acute alone is a key
// that ends the saver, and with e it types é, whose stored form is the one byte 0xA3.
TEST_F(Drawer, ADeadKeyEndsTheSaverAndTypesAnAccentInThePrompt) {
    Settings(false);
    Start();
    Show(320, 240, "intl");
    FirstFrame();
    Key(kApostrophe);
    EXPECT_EQ(Exit(seconds(10)), 0) << "the dead key did not end the saver";

    holder.reopen();
    Settings(true, "\xA3");
    Start();
    Show(640, 480, "intl");
    FirstFrame();
    Key(kShiftL);
    Box middle{220, 190, 200, 100};
    ASSERT_TRUE(
        sweet_test::wait_until([&] { return Count(middle, 0xC0C0C0) > 3000; }, seconds(10)));
    for (uint32_t k : {kApostrophe, kE, kReturn}) Key(k);
    EXPECT_TRUE(holder.wait_for(Kind::Verdict, 10000)) << "é was not typed";
    EXPECT_EQ(Exit(seconds(10)), 0);
}

TEST_F(Drawer, ANewScreenOfAnotherSizeIsDrawnOnWhole) {
    Settings(false);
    Start();
    Show(320, 240);
    FirstFrame();
    // A monitor came: the holder copied the picture into a larger screen, black beyond it.
    ASSERT_TRUE(holder.send_screen(480, 240, 0x000000, 0, 10, 10,
                                   {Box{0, 0, 320, 240}, Box{320, 0, 160, 240}}));
    // The saver window is made anew on the whole new screen: hearts come on its new part too.
    Box added{320, 0, 160, 240};
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            holder.wait_for(Kind::Damage, 0);
            return Count(added, 0x000000) < 160 * 240 - 200;
        },
        seconds(20)))
        << "no hearts on the new monitor";
    for (const Message &m : holder.seen) {
        if (m.kind != Kind::Damage) continue;
        for (const Box &b : m.boxes) EXPECT_LE(b.x + b.w, 480);
    }
    EXPECT_EQ(Exit(milliseconds(10)), std::nullopt) << "the run went on";
}

TEST_F(Drawer, AChannelFromAnotherThanTheParentIsNotTaken) {
    Settings(false);
    Start(/*through_shell=*/true);
    Show(320, 240);
    Message ping;
    ping.kind = Kind::Ping;
    ping.serial = 7;
    ASSERT_TRUE(holder.send(ping));
    std::vector<Message> got = holder.take(3000);
    EXPECT_TRUE(got.empty()) << "the drawing process took a channel its parent did not make ("
                             << got.size() << " messages)";
}

}  // namespace
