// The framebuffer display's composition: the frozen screen image, then the visible windows bottom
// to top, written into the holder's shared memory where they changed, and one Damage that covers
// every changed pixel; the pointer's shape told as it crosses a popup; a new Screen remapped.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "tests/support/framebuffer_fixture.h"

namespace {

using lockcore::channel::Box;
using lockcore::channel::Kind;
using lockcore::channel::Message;
using plat::Event;
using plat::EventKind;
using plat::NativeDesc;
using plat::NativeRole;
using plat::Rect;

constexpr uint32_t kDesk = 0x336699, kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr int kW = 64, kH = 48;

void Paint(plat::Backend &b, plat::NativeId id, Rect r, uint32_t rgb) {
    cairo_t *cr = cairo_create(b.surface(id));
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(b.surface(id));
}

// Every pixel of r lies in one of the boxes, and every box lies on the screen.
::testing::AssertionResult Covers(const std::vector<Box> &boxes, Rect r, int w = kW, int h = kH) {
    for (const Box &b : boxes)
        if (b.x < 0 || b.y < 0 || b.x + b.w > w || b.y + b.h > h)
            return ::testing::AssertionFailure()
                   << "box " << b.x << "," << b.y << " " << b.w << "x" << b.h << " off the screen";
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            bool in = false;
            for (const Box &b : boxes) in |= x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
            if (!in)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " not sent";
        }
    return ::testing::AssertionSuccess();
}

std::vector<Box> AllBoxes(const std::vector<Message> &damage) {
    std::vector<Box> out;
    for (const Message &m : damage) out.insert(out.end(), m.boxes.begin(), m.boxes.end());
    return out;
}

class FramebufferDisplay : public sweet_test::FramebufferTest {
  protected:
    plat::NativeId Window(NativeRole role, Rect r, bool visible = true) {
        NativeDesc d;
        d.role = role;
        d.rect = r;
        d.visible = visible;
        return display->create_window(d);
    }
    // The pixel at (x, y) of the shared memory, with what is expected there.
    void ExpectPixel(int x, int y, uint32_t rgb, const char *what) {
        EXPECT_EQ(holder.pixel(x, y), rgb) << what << " at " << x << "," << y << ": expected 0x"
                                           << std::hex << rgb << ", got 0x" << holder.pixel(x, y);
    }
};

TEST_F(FramebufferDisplay, AWindowAndAPopupOverItReachTheSharedMemoryExactlyWithDamageOverThem) {
    // Rows padded past their pixels: the padding is the holder's, never written.
    Open(kW, kH, kDesk, kW * 4 + 32);
    // What the memory holds once open is the holder's to change: the saver starts on the
    // picture as it was.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) holder.set_pixel(x, y, 0x111111);
    plat::NativeId saver = Window(NativeRole::Saver, Rect{0, 0, kW, kH});
    Pump();
    std::vector<Message> damage = Sent(Kind::Damage);
    ASSERT_EQ(damage.size(), 1u) << "one Damage a wait";
    EXPECT_TRUE(Covers(damage[0].boxes, Rect{0, 0, kW, kH}));
    ExpectPixel(0, 0, kDesk, "the frozen picture");
    ExpectPixel(kW - 1, kH - 1, kDesk, "the frozen picture");

    Paint(*display, saver, Rect{4, 4, 10, 6}, kRed);
    display->present(saver, Rect{4, 4, 10, 6});
    plat::NativeId popup = Window(NativeRole::SaverPopup, Rect{20, 10, 16, 12}, false);
    Paint(*display, popup, Rect{0, 0, 16, 12}, kBlue);
    display->show_window(popup, true);
    Pump();
    damage = Sent(Kind::Damage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_TRUE(Covers(damage[0].boxes, Rect{4, 4, 10, 6}));
    EXPECT_TRUE(Covers(damage[0].boxes, Rect{20, 10, 16, 12}));
    ExpectPixel(4, 4, kRed, "the saver's first drawn pixel");
    ExpectPixel(13, 9, kRed, "the saver's last drawn pixel");
    ExpectPixel(14, 10, kDesk, "beside the drawing");
    ExpectPixel(20, 10, kBlue, "the popup's corner");
    ExpectPixel(35, 21, kBlue, "the popup's far corner");
    ExpectPixel(36, 22, kDesk, "past the popup");
    ExpectPixel(19, 9, kDesk, "before the popup");

    // The saver draws under the popup: the popup stays on top.
    Paint(*display, saver, Rect{18, 8, 30, 30}, kRed);
    display->present(saver, Rect{18, 8, 30, 30});
    Pump();
    EXPECT_TRUE(Covers(AllBoxes(Sent(Kind::Damage)), Rect{18, 8, 30, 30}));
    ExpectPixel(18, 8, kRed, "the saver beside the popup");
    ExpectPixel(25, 15, kBlue, "the popup over the saver's new drawing");

    // Moved, then hidden: what lay under it shows again, and is sent.
    display->move_window(popup, Rect{40, 30, 16, 12});
    Pump();
    std::vector<Box> moved = AllBoxes(Sent(Kind::Damage));
    EXPECT_TRUE(Covers(moved, Rect{20, 10, 16, 12}));
    EXPECT_TRUE(Covers(moved, Rect{40, 30, 16, 12}));
    ExpectPixel(25, 15, kRed, "where the popup was");
    ExpectPixel(40, 30, kBlue, "where the popup went");
    display->show_window(popup, false);
    Pump();
    EXPECT_TRUE(Covers(AllBoxes(Sent(Kind::Damage)), Rect{40, 30, 16, 12}));
    ExpectPixel(40, 30, kRed, "under the hidden popup");
    ExpectPixel(50, 40, kDesk, "under the hidden popup, past the saver's drawing");

    // Without the saver the frozen picture is what lies under everything.
    display->destroy_window(saver);
    Pump();
    EXPECT_TRUE(Covers(AllBoxes(Sent(Kind::Damage)), Rect{0, 0, kW, kH}));
    ExpectPixel(4, 4, kDesk, "the frozen picture after the saver went");
    EXPECT_TRUE(Sent(Kind::Damage).empty()) << "nothing changed, nothing sent";
}

TEST_F(FramebufferDisplay, TheStridesPaddingIsNeverWritten) {
    Open(kW, kH, kDesk, kW * 4 + 32);
    plat::NativeId saver = Window(NativeRole::Saver, Rect{0, 0, kW, kH});
    Paint(*display, saver, Rect{0, 0, kW, kH}, kRed);
    display->present(saver, Rect{-10, -10, kW + 20, kH + 20});
    Pump();
    ExpectPixel(kW - 1, 0, kRed, "the last pixel of a row");
    // The padding words follow each row: the pixel "past the row" is the padding's first word.
    for (int y = 0; y < kH; ++y)
        for (int x = kW; x < kW + 8; ++x)
            ASSERT_EQ(holder.pixel(x, y), 0xABABABu & 0xFFFFFF)
                << "padding written at " << x << "," << y;
}

TEST_F(FramebufferDisplay, ManyScatteredChangesStillComeAsOneDamageOfAtMostTheLimit) {
    Open(640, 480);
    plat::NativeId saver = Window(NativeRole::Saver, Rect{0, 0, 640, 480});
    Pump();
    Sent(Kind::Damage);
    // 1200 single pixels far apart: no two merge, so the list must be cut down to fit.
    for (int i = 0; i < 1200; ++i) {
        Rect r{(i % 40) * 16, (i / 40) * 16, 1, 1};
        Paint(*display, saver, r, kRed);
        display->present(saver, r);
    }
    Pump();
    std::vector<Message> damage = Sent(Kind::Damage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_LE(damage[0].boxes.size(), lockcore::channel::kMaxRects);
    for (int i = 0; i < 1200; i += 37)
        EXPECT_TRUE(Covers(damage[0].boxes, Rect{(i % 40) * 16, (i / 40) * 16, 1, 1}, 640, 480));
    EXPECT_EQ(holder.pixel(39 * 16, 29 * 16), kRed);
}

TEST_F(FramebufferDisplay, BoxesThatAFullSocketCouldNotTakeComeWithTheNextDamage) {
    ASSERT_TRUE(holder.send_screen(kW, kH, kDesk));
    ASSERT_TRUE(holder.send_keymap("us"));
    int fd = holder.take_drawer_end();
    int small = 1;  // the kernel's least: a few messages
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    std::string error;
    display = plat::framebuffer::open(fd, error);
    ASSERT_TRUE(display) << error;
    plat::NativeId saver = Window(NativeRole::Saver, Rect{0, 0, kW, kH});
    Pump();
    Sent(Kind::Damage);  // the whole screen, for the saver's first frame
    // The holder reads nothing while the saver draws a pixel a wait, far apart.
    for (int i = 0; i < 200; ++i) {
        Rect r{(i * 7) % kW, (i * 5) % kH, 1, 1};
        Paint(*display, saver, r, kRed);
        display->present(saver, r);
        Pump();
    }
    // Then it catches up, and the next wait sends what was left over.
    std::vector<Message> first = Sent(Kind::Damage);
    Pump();
    std::vector<Message> rest = Sent(Kind::Damage);
    std::vector<Box> all = AllBoxes(first);
    for (const Box &b : AllBoxes(rest)) all.push_back(b);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(Covers(all, Rect{(i * 7) % kW, (i * 5) % kH, 1, 1})) << "pixel " << i;
}

TEST_F(FramebufferDisplay, ThePointerShowsOverAPopupAndNotOverTheSaver) {
    Open();
    Window(NativeRole::Saver, Rect{0, 0, kW, kH});
    plat::NativeId popup = Window(NativeRole::SaverPopup, Rect{20, 10, 16, 12});
    plat::NativeId hidden = Window(NativeRole::SaverPopup, Rect{0, 30, 10, 10}, false);
    (void)hidden;
    auto motion = [&](int x, int y) {
        Message m;
        m.kind = Kind::Motion;
        m.x = x;
        m.y = y;
        ASSERT_TRUE(holder.send(m));
        std::vector<Event> ev = Pump();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, EventKind::MouseMove);
        EXPECT_EQ(ev[0].x, x);
        EXPECT_EQ(ev[0].y, y);
        int cx = -1, cy = -1;
        display->cursor_pos(cx, cy);
        EXPECT_EQ(cx, x);
        EXPECT_EQ(cy, y);
    };
    // The pointer starts in the middle (32, 24): over the saver alone.
    Pump();
    motion(25, 15);  // over the popup
    motion(26, 16);  // still over it: nothing new to say
    motion(5, 35);   // over the hidden one: the saver's
    motion(35, 21);  // the popup's last pixel
    motion(36, 21);  // just past it
    std::vector<uint32_t> shown;
    for (const Message &m : Sent(Kind::Pointer)) shown.push_back(m.code);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0, 1, 0, 1, 0}));
    // The popup goes from under the resting pointer.
    motion(25, 15);
    display->show_window(popup, false);
    Pump();
    shown.clear();
    for (const Message &m : Sent(Kind::Pointer)) shown.push_back(m.code);
    EXPECT_EQ(shown, (std::vector<uint32_t>{1, 0}));
}

TEST_F(FramebufferDisplay, ALaterScreenIsTheNewMemoryAndTellsTheSaverWindowItsSize) {
    Open();
    plat::NativeId saver = Window(NativeRole::Saver, Rect{0, 0, kW, kH});
    Pump();
    Sent(Kind::Damage);
    // The same size again (the holder moved the picture to new memory): no resize.
    ASSERT_TRUE(holder.send_screen(kW, kH, 0x00FF00));
    EXPECT_TRUE(Pump().empty());
    // A monitor came: a larger screen, with two monitors.
    ASSERT_TRUE(
        holder.send_screen(100, 60, 0x00FF00, 0, 10, 10, {Box{0, 0, 64, 60}, Box{64, 0, 36, 60}}));
    std::vector<Event> ev = Pump();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EventKind::Resize);
    EXPECT_EQ(ev[0].window, saver);
    EXPECT_EQ(ev[0].width, 100);
    EXPECT_EQ(ev[0].height, 60);
    EXPECT_EQ(display->screen_width(), 100);
    EXPECT_EQ(display->screen_height(), 60);
    std::vector<Rect> mons = display->monitors();
    ASSERT_EQ(mons.size(), 2u);
    EXPECT_EQ(mons[1].x, 64);
    EXPECT_EQ(mons[1].w, 36);
    // What the saver draws now goes into the new memory, and the boxes fit the new screen.
    Paint(*display, saver, Rect{0, 0, 5, 5}, kRed);
    display->present(saver, Rect{0, 0, 5, 5});
    Pump();
    std::vector<Box> boxes = AllBoxes(Sent(Kind::Damage));
    EXPECT_TRUE(Covers(boxes, Rect{0, 0, 5, 5}, 100, 60));
    ExpectPixel(0, 0, kRed, "the saver in the new memory");
    ExpectPixel(80, 50, 0x00FF00, "the new part of the screen, as the holder left it");
    // A new saver window starts on the picture of the new screen.
    display->destroy_window(saver);
    plat::NativeId fresh = Window(NativeRole::Saver, Rect{0, 0, 100, 60});
    cairo_surface_t *s = display->surface(fresh);
    cairo_surface_flush(s);
    auto *px = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s));
    EXPECT_EQ(px[0] & 0xFFFFFF, 0x00FF00u);
}

}  // namespace
