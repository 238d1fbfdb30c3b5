// Keys through the holder's channel, with real XKB maps: the virtual-key code, the code page 1252
// character and the modifiers as the X11 display gives them for the same keys, repeats, and the
// dead keys and Compose of the locale's table, whose character comes with the key that ends them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xkbcommon/xkbcommon.h>

#include "tests/support/framebuffer_fixture.h"

namespace {

using plat::Event;
using plat::EventKind;

// Keycodes of the evdev rules, by the key's place on a pc105 keyboard.
constexpr uint32_t kEsc = 9, k1 = 10, kAcute_de = 21, kBackSpace = 22, kTab = 23, kE = 26,
                   kReturn = 36, kCtrl = 37, kA = 38, kApostrophe = 48, kShift = 50, kAlt = 64,
                   kSpace = 65, kKeypad1 = 87, kRightAlt = 108;

// Key tests share a fixed locale, a way to press one key with its modifiers, and a filter that
// leaves only the presses.
class FramebufferKeys : public sweet_test::FramebufferTest {
  protected:
    // LC_ALL outranks the other locale variables, so the Compose table does not depend on the
    // machine's own settings. It has to be set before a test calls Open.
    void SetUp() override { setenv("LC_ALL", "en_US.UTF-8", 1); }
    // A key pressed and released with the modifiers given: its events.
    std::vector<Event> Press(uint32_t key, uint32_t depressed = 0, uint32_t locked = 0) {
        // The modifiers go ahead of the key, since messages are taken in order, and are cleared
        // after its release so that nothing stays held for the next call. All four messages wait
        // in the channel until Pump reads them together.
        EXPECT_TRUE(holder.send_modifiers(depressed, locked));
        EXPECT_TRUE(holder.send_key(key, true));
        EXPECT_TRUE(holder.send_key(key, false));
        EXPECT_TRUE(holder.send_modifiers(0, 0));
        return Pump();
    }
    // Keeps the order of the presses, so an index into the result counts key downs alone.
    static std::vector<Event> Downs(const std::vector<Event> &ev) {
        std::vector<Event> out;
        for (const Event &e : ev)
            if (e.kind == EventKind::KeyDown) out.push_back(e);
        return out;
    }
};

TEST_F(FramebufferKeys, KeysOfTheUsLayoutAsTheX11DisplayMakesThem) {
    Open();
    uint32_t shift = holder.mask(XKB_MOD_NAME_SHIFT), ctrl = holder.mask(XKB_MOD_NAME_CTRL),
             alt = holder.mask(XKB_MOD_NAME_ALT), caps = holder.mask(XKB_MOD_NAME_CAPS),
             num = holder.mask(XKB_MOD_NAME_NUM);
    // A zero mask would silently turn a case such as Shift+a into a plain a, so the test stops
    // here instead.
    ASSERT_TRUE(shift && ctrl && alt && caps && num);
    // The code names the key and the character what it types: 1 and Shift+1 share '1' but give '1'
    // and '!'. Ctrl+a gives 0x01, the low five bits of 'a' (0x61). The keypad key is the
    // exception, its code going from 0x61 to 0x23 without Num Lock.
    struct Case {
        const char *what;
        uint32_t key, depressed, locked;
        uint16_t vk;
        uint8_t ch;
        bool shift, ctrl, alt;
    } cases[] = {
        {"a", kA, 0, 0, 'A', 'a', false, false, false},
        {"Shift+a", kA, shift, 0, 'A', 'A', true, false, false},
        {"Caps Lock, a", kA, 0, caps, 'A', 'A', false, false, false},
        {"Ctrl+a: its control character", kA, ctrl, 0, 'A', 0x01, false, true, false},
        {"Alt+a", kA, alt, 0, 'A', 'a', false, false, true},
        {"Shift going down holds itself", kShift, 0, 0, 0x10, 0, true, false, false},
        {"Ctrl going down holds itself", kCtrl, 0, 0, 0x11, 0, false, true, false},
        {"Alt going down holds itself", kAlt, 0, 0, 0x12, 0, false, false, true},
        {"1", k1, 0, 0, '1', '1', false, false, false},
        {"Shift+1", k1, shift, 0, '1', '!', true, false, false},
        {"Return", kReturn, 0, 0, 0x0D, 13, false, false, false},
        {"Escape", kEsc, 0, 0, 0x1B, 27, false, false, false},
        {"BackSpace", kBackSpace, 0, 0, 0x08, 8, false, false, false},
        {"Tab", kTab, 0, 0, 0x09, 9, false, false, false},
        {"space", kSpace, 0, 0, 0x20, ' ', false, false, false},
        {"keypad 1 with Num Lock", kKeypad1, 0, num, 0x61, '1', false, false, false},
        {"keypad End without it", kKeypad1, 0, 0, 0x23, 0, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Event> ev = Press(c.key, c.depressed, c.locked);
        // One press and one release: the two modifier messages around them make no events.
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].kind, EventKind::KeyDown);
        EXPECT_EQ(ev[0].vk, c.vk);
        EXPECT_EQ(ev[0].ch, c.ch);
        EXPECT_FALSE(ev[0].outside_1252);
        EXPECT_EQ(ev[0].shift, c.shift);
        EXPECT_EQ(ev[0].ctrl, c.ctrl);
        EXPECT_EQ(ev[0].alt, c.alt);
        EXPECT_FALSE(ev[0].repeat);
        EXPECT_EQ(ev[1].kind, EventKind::KeyUp);
        EXPECT_EQ(ev[1].vk, c.vk);
        // A release carries no character, even where its press typed one.
        EXPECT_EQ(ev[1].ch, 0);
    }
}

TEST_F(FramebufferKeys, AKeyPressedWhileDownIsARepeat) {
    Open();
    // The messages say only down or up, so a repeat is worked out from the key's state. Of down,
    // down, down, up, down, up, the second and third are repeats; the fifth is not, because the
    // release came between.
    for (bool down : {true, true, true, false, true, false}) ASSERT_TRUE(holder.send_key(kA, down));
    std::vector<Event> ev = Pump();
    ASSERT_EQ(ev.size(), 6u);
    bool repeats[] = {false, true, true, false, false, false};
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].repeat, repeats[i]) << "event " << i;
        EXPECT_EQ(ev[i].vk, 'A');
    }
    EXPECT_EQ(ev[1].ch, 'a') << "a repeat types again";
    // The key's events belong to the window with the focus.
    plat::NativeDesc d;
    d.role = plat::NativeRole::SaverPopup;
    d.rect = plat::Rect{0, 0, 10, 10};
    plat::NativeId popup = display->create_window(d);
    display->focus_window(popup);
    ev = Press(kA);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev[0].window, popup);
}

TEST_F(FramebufferKeys, DeadKeysComposeAndOtherScripts) {
    struct Case {
        const char *what, *layout, *variant, *options;
        // Each key is pressed and released before the next, so a sequence has to survive the
        // releases within it.
        std::vector<uint32_t> keys;
        // The characters of the key presses that were seen: a dead key or Compose is one, of no
        // character; a key within a sequence is none.
        std::vector<uint8_t> chars;
        // Tells a character that code page 1252 lacks from a dead key, since both come with
        // character 0.
        bool last_outside;
    } cases[] = {
        {"a dead acute, then e (us, intl)", "us", "intl", "", {kApostrophe, kE}, {0, 0xE9}, false},
        {"a dead acute, then e (de)", "de", "", "", {kAcute_de, kE}, {0, 0xE9}, false},
        {"Compose, apostrophe, e",
         "us",
         "",
         "compose:ralt",
         {kRightAlt, kApostrophe, kE},
         {0, 0xE9},
         false},
        {"a Cyrillic letter", "ru", "", "", {kA}, {0}, true},
        {"a key of no sequence after the dead acute's é",
         "us",
         "intl",
         "",
         {kApostrophe, kE, kA},
         {0, 0xE9, 'a'},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The layout is given when the display opens, so each case needs a new display on a new
        // channel.
        display.reset();
        holder.reopen();
        Open(64, 48, 0x336699, 0, c.layout, c.variant, c.options);
        for (uint32_t k : c.keys) {
            ASSERT_TRUE(holder.send_key(k, true));
            ASSERT_TRUE(holder.send_key(k, false));
        }
        std::vector<Event> downs = Downs(Pump());
        // Compose, apostrophe, e is three presses but two events: Compose with 0, nothing for the
        // apostrophe, then e with 0xE9, which is é. A stray event within the sequence would fail
        // here, before the indexing below.
        ASSERT_EQ(downs.size(), c.chars.size());
        for (size_t i = 0; i < downs.size(); ++i)
            EXPECT_EQ(downs[i].ch, c.chars[i]) << "press " << i;
        EXPECT_EQ(downs.back().outside_1252, c.last_outside);
    }
}

}  // namespace
