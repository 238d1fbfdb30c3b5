// The X11 display under Xvfb: what is sent, input as events, dialogs' titles and close requests,
// adopted windows, and signals. (The saver's cover and grabs are the holder's: holder_saver.)
// GoogleTest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/backends/x11/x11.h"
#include "platform/resource/resource.h"
#include "tests/support/xvfb.h"

using namespace std::chrono;
using plat::Event;
using plat::EventKind;
using plat::NativeRole;
using sweet_test::Xvfb;

namespace {

// The X server held still for half a second from now (SIGSTOP), then let go from a thread of
// its own: what the program sends meanwhile waits in the socket. let_go turns true just before.
struct ServerHold {
    // The thread reads this through `this`, so the object has to stay where it is; the atomic
    // member rules out copying and moving.
    pid_t pid;
    // Written by the thread and read by the test, hence atomic.
    std::atomic<bool> let_go{false};
    // Runs only if the stop succeeded, so whether it is joinable also tells whether the server was
    // held.
    std::thread go_on;
    explicit ServerHold(pid_t p) : pid(p) {
        // If the signal can't be sent, no thread starts and held() is false. Tests assert held()
        // first, as without the hold they would prove nothing.
        if (kill(pid, SIGSTOP) != 0) return;
        go_on = std::thread([this] {
            std::this_thread::sleep_for(milliseconds(500));
            // Set before SIGCONT and not after. A test that still reads false after a present
            // therefore knows that the present returned while the server stood still.
            let_go = true;
            kill(pid, SIGCONT);
        });
    }
    bool held() const { return go_on.joinable(); }
    // Waits for what is left of the half second. Call it before using the test's own connection,
    // whose requests also need a running server. Calling it twice does no harm.
    void end() {
        if (go_on.joinable()) go_on.join();
    }
    // A failed ASSERT can leave a test early. Joining here keeps a running std::thread from being
    // destroyed, which would end the whole program, and makes sure the server goes on before the
    // fixture takes it down.
    ~ServerHold() { end(); }
};

class X11Display : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        // The backend takes the display from the environment, which belongs to the whole test
        // process. Both variables are therefore set anew for every test, whatever an earlier one
        // left behind.
        setenv("DISPLAY", x.name().c_str(), 1);
        unsetenv("SWEETSAV_NO_SHM");
    }

    // A failure is recorded here, but the null pointer is still returned, because ASSERT can't be
    // used in a function with a result. Callers must check it themselves.
    std::unique_ptr<plat::Backend> open_display() {
        std::string error;
        auto b = plat::x11::open(error);
        EXPECT_TRUE(b) << error;
        return b;
    }

    // A plain 640x480 window, shown, for the tests that hold the server still: the saver's
    // would check its grabs now and then, a round trip that waits for the server to go on.
    static plat::NativeId presents_window(plat::Backend &b) {
        plat::NativeDesc desc;
        desc.role = NativeRole::Dialog;
        desc.rect = {0, 0, 640, 480};
        desc.title = "Presents";
        plat::NativeId id = b.create_window(desc);
        if (!id) return 0;
        // A dialog has to be shown explicitly; the saver tests make no such call after
        // create_window.
        b.show_window(id, true);
        pump(b);
        return id;
    }

    // The presents window, with the keyboard's focus: the keys and the pointer over the whole
    // screen are its own.
    static plat::NativeId input_window(plat::Backend &b) {
        plat::NativeId id = presents_window(b);
        if (!id) return 0;
        b.focus_window(id);
        pump(b);
        return id;
    }

    // The next event of one of the kinds, waiting at most `timeout`.
    static std::optional<Event> next(plat::Backend &b, std::initializer_list<EventKind> kinds,
                                     milliseconds timeout = milliseconds(2000)) {
        // The deadline is fixed once, so a stream of other events can't prolong the wait. Those
        // other events are taken out and lost: asking for a KeyUp throws away each KeyDown before
        // it, so tests must ask in the order in which things happen.
        int64_t end = plat::now_ms() + timeout.count();
        Event ev;
        while (plat::now_ms() < end) {
            // wait_event may return false before an event of the right kind has come; the loop
            // then looks at the clock and tries again.
            if (b.wait_event(ev, end) &&
                std::find(kinds.begin(), kinds.end(), ev.kind) != kinds.end())
                return ev;
        }
        return std::nullopt;
    }

    // Lets the backend send what it has and answer the server for a while.
    static void pump(plat::Backend &b, milliseconds for_how_long = milliseconds(100)) {
        // Discards the events it receives, so input that a test wants to see must be sent after
        // the pump, not before.
        int64_t end = plat::now_ms() + for_how_long.count();
        Event ev;
        while (plat::now_ms() < end) b.wait_event(ev, end);
    }

    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }

    // The rectangle is the whole 640 x 480 screen, and the class name is the one by which the
    // tests find the window from their own connection.
    plat::NativeDesc saver_spec() {
        plat::NativeDesc s;
        s.role = NativeRole::Saver;
        s.rect = {0, 0, 640, 480};
        s.class_name = "WindowsScreenSaverClass";
        return s;
    }

    static void fill_rect(cairo_surface_t *s, int x, int y, int w, int h, double r, double g,
                          double b) {
        cairo_t *cr = cairo_create(s);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        cairo_destroy(cr);
        // cairo may hold back drawing. The flush makes sure the pixels are in the surface's
        // memory, from where they are sent, before present is called.
        cairo_surface_flush(s);
    }

    Xvfb x{640, 480};
};

TEST_F(X11Display, NoDisplayIsAOneLineReason) {
    struct Case {
        const char *display;
        const char *says;
    } cases[] = {{nullptr, "DISPLAY is not set"}, {"", "DISPLAY is not set"}, {":4711", "refused"}};
    for (const Case &c : cases) {
        // A null pointer stands for a variable that is not set at all, which setenv can't express.
        // Unset and empty must give the same reason.
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        std::string error;
        auto b = plat::x11::open(error);
        EXPECT_FALSE(b) << "DISPLAY=" << (c.display ? c.display : "(unset)");
        EXPECT_NE(error.find(c.says), std::string::npos)
            << "expected \"" << c.says << "\", got \"" << error << "\"";
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(X11Display, ScreenSizeAndResolution) {
    auto b = open_display();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->screen_width(), 640);
    EXPECT_EQ(b->screen_height(), 480);
    EXPECT_EQ(b->dpi_y(), 96);  // no Xft.dpi resource on a fresh server
}

TEST_F(X11Display, ResolutionComesFromXftDpi) {
    // The resource database is read when the connection opens.
    Atom rm = XA_RESOURCE_MANAGER;
    const char db[] = "Xft.dpi:\t120\n";
    // The length leaves out the terminating zero of the C string, since the property holds text
    // only. It has to be set before open_display.
    XChangeProperty(x.dpy(), DefaultRootWindow(x.dpy()), rm, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(db), sizeof db - 1);
    XSync(x.dpy(), False);
    auto b = open_display();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->dpi_y(), 120);
}

TEST_F(X11Display, PresentSendsOnlyTheChangedRectangle) {
    auto b = open_display();
    ASSERT_TRUE(b);
    plat::NativeId id = presents_window(*b);
    ASSERT_NE(id, 0u);
    pump(*b);
    ASSERT_TRUE(plat::x11::stats(*b).shm) << "Xvfb offers shared memory to a local client";
    plat::x11::Stats before = plat::x11::stats(*b);
    fill_rect(b->surface(id), 10, 10, 20, 10, 0, 1, 0);
    b->present(id, {10, 10, 20, 10});
    b->present(id, {15, 12, 5, 5});  // inside the first: sent once
    pump(*b);
    plat::x11::Stats after = plat::x11::stats(*b);
    EXPECT_EQ(after.puts - before.puts, 1);
    EXPECT_EQ(after.pixel_bytes - before.pixel_bytes, 20 * 10 * 4);
    EXPECT_EQ(after.socket_bytes - before.socket_bytes, 0)
        << "a small rectangle goes through a segment of shared memory of its own";
    // A large one goes straight from the framebuffer's shared memory.
    before = after;
    fill_rect(b->surface(id), 100, 100, 400, 200, 0, 0, 1);
    b->present(id, {100, 100, 400, 200});
    pump(*b);
    after = plat::x11::stats(*b);
    EXPECT_EQ(after.pixel_bytes - before.pixel_bytes, 400 * 200 * 4);
    EXPECT_EQ(after.socket_bytes - before.socket_bytes, 0);
    cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(sweet_test::pixel_at(shot, 499, 299), 0x0000FFu);
    EXPECT_EQ(sweet_test::pixel_at(shot, 20, 15), 0x00FF00u);
    cairo_surface_destroy(shot);
}

// Small presents are copied into a segment of shared memory that is used from its start again
// when full. With the server held still, more of them than it holds are sent: none may be
// overwritten before the server has read it, so each rectangle shows its own colour at the end.
TEST_F(X11Display, SmallPresentsBeyondWhatTheirSegmentHoldsAllArrive) {
    auto b = open_display();
    ASSERT_TRUE(b);
    plat::NativeId id = presents_window(*b);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(plat::x11::stats(*b).shm);
    // 6 x 4 rectangles of 100 x 100 pixels, 40 KB each and 960 KB together (the segment holds
    // 128 KB), each its own colour; few requests, as the socket takes a few dozen before a held
    // server must read them.
    auto colour = [](int i, int j) {
        // Red rises with the column, green with the row, and blue falls with the column, so no two
        // rectangles are alike. Column 2, row 3 gives 80, 180 and 215, which is 0x50B4D7.
        return static_cast<uint32_t>((i * 40) << 16 | (j * 60) << 8 | (255 - i * 20));
    };
    // The first small present sets the segment up, which takes round trips: before the hold.
    fill_rect(b->surface(id), 0, 0, 4, 4, 0, 0, 0);
    b->present(id, {0, 0, 4, 4});
    pump(*b);
    // Read after the set-up present has gone out, so the counters below cover the 24 rectangles
    // alone.
    plat::x11::Stats before = plat::x11::stats(*b);
    ServerHold hold(x.pid());
    ASSERT_TRUE(hold.held());
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            uint32_t c = colour(i, j);
            // cairo wants each channel between 0 and 1; dividing by 255 gives back the same byte
            // when it stores the pixel.
            fill_rect(b->surface(id), i * 100, j * 100, 100, 100, (c >> 16) / 255.0,
                      ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
            b->present(id, {i * 100, j * 100, 100, 100});
            // Sent on its own, as each tick's heart is.
            Event ev;
            // The deadline is now, so the call sends what is waiting without sleeping. Without it
            // the rectangles could be merged into fewer puts, and the segment would not be filled
            // piece by piece.
            b->wait_event(ev, plat::now_ms());
        }
    // The screenshot is a request to the same server, so the hold has to be over, and the pump
    // must have sent the rest, before it is taken.
    hold.end();
    pump(*b);
    plat::x11::Stats after = plat::x11::stats(*b);
    // None of the pixels took the way through the socket, even when the segment was full.
    EXPECT_EQ(after.socket_bytes - before.socket_bytes, 0);
    cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
    ASSERT_NE(shot, nullptr);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(sweet_test::pixel_at(shot, i * 100 + 5, j * 100 + 95), colour(i, j))
                << "rectangle " << i << ", " << j;
    cairo_surface_destroy(shot);
}

// Large presents (a wipe's) go straight from the framebuffer's shared memory and do not wait
// for the server to read them. With the server held still, the program draws over a part it has
// just presented and presents that again at once: neither waits, and the screen ends with the
// newer pixels there and the older ones around them.
TEST_F(X11Display, LargePresentsDoNotWaitForTheServerAndEndAsTheFramebufferIs) {
    auto b = open_display();
    ASSERT_TRUE(b);
    plat::NativeId id = presents_window(*b);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(plat::x11::stats(*b).shm);
    plat::x11::Stats before = plat::x11::stats(*b);
    ServerHold hold(x.pid());
    ASSERT_TRUE(hold.held());
    Event ev;
    fill_rect(b->surface(id), 100, 100, 400, 200, 0, 0, 1);  // 320 KB
    b->present(id, {100, 100, 400, 200});
    // Sends the blue rectangle at once. Otherwise the red one, which lies inside it, could be
    // merged with it before anything was sent.
    b->wait_event(ev, plat::now_ms());
    fill_rect(b->surface(id), 150, 150, 200, 100, 1, 0, 0);  // 80 KB
    b->present(id, {150, 150, 200, 100});
    b->wait_event(ev, plat::now_ms());
    // Both presents and both wait_event calls are behind us, and the server is still stopped. Had
    // one of them needed an answer, it could have returned only after let_go was set.
    EXPECT_FALSE(hold.let_go) << "a present waited for the held server";
    hold.end();
    pump(*b);
    plat::x11::Stats after = plat::x11::stats(*b);
    EXPECT_EQ(after.socket_bytes - before.socket_bytes, 0);
    cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(sweet_test::pixel_at(shot, 200, 200), 0xFF0000u);
    // The last pixel of the red rectangle: 150 + 200 - 1 = 349 and 150 + 100 - 1 = 249.
    EXPECT_EQ(sweet_test::pixel_at(shot, 349, 249), 0xFF0000u);
    // Inside the blue rectangle but outside the red one, which starts at 150, so the older pixels
    // must still show.
    EXPECT_EQ(sweet_test::pixel_at(shot, 120, 120), 0x0000FFu);
    EXPECT_EQ(sweet_test::pixel_at(shot, 499, 299), 0x0000FFu);
    cairo_surface_destroy(shot);
}

// One key as xdotool names it, and what the program must receive: the virtual-key code, the
// character, and the state of the modifiers. A character of 0 means that the key types nothing, as
// with F1 or the arrows.
struct KeyCase {
    const char *xdotool_key;
    uint16_t vk;
    uint8_t ch;
    bool shift, ctrl, alt;
};

TEST_F(X11Display, KeysArriveAsVirtualKeysAndCharacters) {
    const KeyCase cases[] = {
        {"a", 'A', 'a', false, false, false},        {"shift+a", 'A', 'A', true, false, false},
        {"z", 'Z', 'z', false, false, false},        {"7", '7', '7', false, false, false},
        {"shift+1", '1', '!', true, false, false},   {"Return", 0x0D, 13, false, false, false},
        {"Escape", 0x1B, 27, false, false, false},   {"Tab", 0x09, 9, false, false, false},
        {"BackSpace", 0x08, 8, false, false, false}, {"Delete", 0x2E, 0, false, false, false},
        {"F1", 0x70, 0, false, false, false},        {"F12", 0x7B, 0, false, false, false},
        {"Left", 0x25, 0, false, false, false},      {"Up", 0x26, 0, false, false, false},
        {"Right", 0x27, 0, false, false, false},     {"Down", 0x28, 0, false, false, false},
        {"Home", 0x24, 0, false, false, false},      {"End", 0x23, 0, false, false, false},
        {"space", 0x20, ' ', false, false, false},   {"alt+x", 'X', 'x', false, false, true},
        {"ctrl+c", 'C', 3, false, true, false},      {"minus", 0xBD, '-', false, false, false},
    };
    auto b = open_display();
    ASSERT_TRUE(b);
    plat::NativeId id = input_window(*b);
    ASSERT_NE(id, 0u);
    pump(*b);
    for (const KeyCase &c : cases) {
        ASSERT_TRUE(xdotool({"key", c.xdotool_key}));
        // Modifiers come first as keys of their own; the key itself is the last press.
        std::optional<Event> down;
        for (;;) {
            auto e = next(*b, {EventKind::KeyDown}, milliseconds(2000));
            if (!e) break;
            if (e->vk == 0x10 || e->vk == 0x11 || e->vk == 0x12) continue;
            down = e;
            break;
        }
        ASSERT_TRUE(down) << c.xdotool_key << ": no key press arrived";
        EXPECT_EQ(down->vk, c.vk) << c.xdotool_key;
        EXPECT_EQ(down->ch, c.ch) << c.xdotool_key;
        EXPECT_EQ(down->shift, c.shift) << c.xdotool_key;
        EXPECT_EQ(down->ctrl, c.ctrl) << c.xdotool_key;
        EXPECT_EQ(down->alt, c.alt) << c.xdotool_key;
        EXPECT_FALSE(down->repeat) << c.xdotool_key;
        bool released = false;
        for (int i = 0; i < 3 && !released; ++i) {
            auto up = next(*b, {EventKind::KeyUp});
            ASSERT_TRUE(up) << c.xdotool_key << ": no release arrived";
            released = up->vk == c.vk;
        }
        EXPECT_TRUE(released) << c.xdotool_key << ": the key's own release";
        pump(*b, milliseconds(30));  // the modifiers' releases
    }
}

TEST_F(X11Display, PointerMovesButtonsAndTheWheel) {
    auto b = open_display();
    ASSERT_TRUE(b);
    plat::NativeId id = input_window(*b);
    ASSERT_NE(id, 0u);
    pump(*b);
    ASSERT_TRUE(xdotool({"mousemove", "123", "45"}));
    auto m = next(*b, {EventKind::MouseMove});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->x, 123);
    EXPECT_EQ(m->y, 45);
    int cx, cy;
    b->cursor_pos(cx, cy);
    EXPECT_EQ(cx, 123);
    EXPECT_EQ(cy, 45);

    // Buttons 4 to 7 are the wheel's notches: a press each, and no release.
    struct {
        const char *button;
        plat::MouseButton as;
        bool wheel;
    } buttons[] = {
        {"1", plat::MouseButton::Left, false},     {"2", plat::MouseButton::Middle, false},
        {"3", plat::MouseButton::Right, false},    {"4", plat::MouseButton::WheelUp, true},
        {"5", plat::MouseButton::WheelDown, true}, {"6", plat::MouseButton::WheelLeft, true},
        {"7", plat::MouseButton::WheelRight, true}};
    for (auto &c : buttons) {
        ASSERT_TRUE(xdotool({"click", c.button}));
        auto e = next(*b, {EventKind::ButtonDown, EventKind::ButtonUp});
        ASSERT_TRUE(e) << "button " << c.button;
        EXPECT_EQ(e->kind, EventKind::ButtonDown);
        EXPECT_EQ(e->button, c.as);
        EXPECT_EQ(e->x, 123);
        auto up = next(*b, {EventKind::ButtonUp}, milliseconds(c.wheel ? 300 : 2000));
        if (c.wheel) {
            EXPECT_FALSE(up) << "button " << c.button << ": a notch has no release";
            continue;
        }
        ASSERT_TRUE(up);
        EXPECT_EQ(up->button, c.as);
    }
}

TEST_F(X11Display, PointerIsWarpedAndKeptOnTheScreen) {
    auto b = open_display();
    ASSERT_TRUE(b);
    struct {
        int x, y, want_x, want_y;
    } cases[] = {{10, 20, 10, 20}, {640, 480, 639, 479}, {-5, 700, 0, 479}, {639, 0, 639, 0}};
    for (auto &c : cases) {
        // Positions off the screen are drawn back to its edge, each axis for itself: (-5, 700)
        // becomes (0, 479), since the last row of 480 is 479.
        b->set_cursor_pos(c.x, c.y);
        int x0, y0;
        b->cursor_pos(x0, y0);
        EXPECT_EQ(x0, c.want_x) << "to (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(y0, c.want_y) << "to (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(X11Display, DialogTitleCloseRequestAndFrame) {
    auto b = open_display();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->decorates(NativeRole::Dialog)) << "no window manager runs on this server";
    EXPECT_FALSE(b->decorates(NativeRole::Saver));
    plat::NativeDesc owner_spec;
    owner_spec.role = NativeRole::Dialog;
    owner_spec.rect = {10, 10, 100, 50};
    owner_spec.title = "Owner";
    // Created first, because the dialog's description needs its id for transient_for.
    plat::NativeId owner = b->create_window(owner_spec);
    ASSERT_NE(owner, 0u);
    plat::NativeDesc desc;
    desc.role = NativeRole::Dialog;
    desc.rect = {50, 60, 200, 100};
    desc.title = "Caf\xE9 \x80";  // code page 1252: e acute, euro sign
    desc.transient_for = owner;
    // The icon the core passes for the program's windows.
    auto icon = plat::resource::program_icon();
    ASSERT_TRUE(icon);
    desc.icon = plat::NativeIcon{icon->width, icon->height, icon->argb};
    plat::NativeId id = b->create_window(desc);
    ASSERT_NE(id, 0u);
    b->show_window(id, true);
    pump(*b);

    XTextProperty tp;
    ASSERT_TRUE(XGetWMName(x.dpy(), id, &tp));
    // WM_NAME is read here as Latin-1, which has the accented letter at the same code but no euro
    // sign, so a question mark takes its place.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(tp.value), tp.nitems), "Caf\xE9 ?");
    XFree(tp.value);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    Atom net_wm_name = XInternAtom(x.dpy(), "_NET_WM_NAME", False);
    // Lengths are asked for in units of 32 bits, so 100 allows 400 bytes of title.
    ASSERT_EQ(XGetWindowProperty(x.dpy(), id, net_wm_name, 0, 100, False, AnyPropertyType, &type,
                                 &format, &n, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // The same title in UTF-8, where nothing is lost: the accented letter takes two bytes and the
    // euro sign three.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), n), "Caf\xC3\xA9 \xE2\x82\xAC");
    XFree(data);
    // The window manager shows the program's 32 x 32 icon.
    data = nullptr;
    Atom net_wm_icon = XInternAtom(x.dpy(), "_NET_WM_ICON", False);
    ASSERT_EQ(XGetWindowProperty(x.dpy(), id, net_wm_icon, 0, 4096, False, XA_CARDINAL, &type,
                                 &format, &n, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // Width and height come first, then one value for each pixel: 2 + 1024 = 1026, well within the
    // 4096 asked for.
    ASSERT_EQ(n, 2u + 32 * 32);
    // Xlib hands out 32-bit properties as an array of long, whatever the size of a long is, so the
    // data has to be read as unsigned long and not as uint32_t.
    EXPECT_EQ(reinterpret_cast<unsigned long *>(data)[0], 32u);
    EXPECT_EQ(reinterpret_cast<unsigned long *>(data)[1], 32u);
    XFree(data);
    ::Window transient = 0;
    EXPECT_TRUE(XGetTransientForHint(x.dpy(), id, &transient));
    EXPECT_EQ(transient, owner);
    XWindowAttributes a;
    XGetWindowAttributes(x.dpy(), id, &a);
    // No window manager is there to move or resize the dialog, so it must stand exactly where the
    // description put it.
    EXPECT_EQ(a.x, 50);
    EXPECT_EQ(a.y, 60);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 100);

    // The window manager's close button.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = XInternAtom(x.dpy(), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.dpy(), "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the backend.
    XSendEvent(x.dpy(), id, False, NoEventMask, &ev);
    XSync(x.dpy(), False);
    auto close = next(*b, {EventKind::CloseRequest});
    ASSERT_TRUE(close);
    EXPECT_EQ(close->window, id);
}

TEST_F(X11Display, AWindowManagerDecoratesDialogs) {
    ::Window root = DefaultRootWindow(x.dpy());
    ::Window check = XCreateSimpleWindow(x.dpy(), root, 0, 0, 1, 1, 0, 0, 0);
    Atom net_check = XInternAtom(x.dpy(), "_NET_SUPPORTING_WM_CHECK", False);
    Atom wm_s0 = XInternAtom(x.dpy(), "WM_S0", False);
    enum class Way { CheckWindow, Selection };
    // Each sign of a window manager is tried on its own, with a new backend that opens after the
    // sign is in place.
    for (Way way : {Way::CheckWindow, Way::Selection}) {
        SCOPED_TRACE(way == Way::CheckWindow ? "check window" : "WM_S0 selection");
        if (way == Way::CheckWindow) {
            // A window manager names a window of its own, which names itself.
            XChangeProperty(x.dpy(), root, net_check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&check), 1);
            XChangeProperty(x.dpy(), check, net_check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&check), 1);
        } else {
            // Takes the first sign away, so the second pass can succeed through the selection
            // alone.
            XDeleteProperty(x.dpy(), root, net_check);
            XSetSelectionOwner(x.dpy(), wm_s0, check, CurrentTime);
        }
        XSync(x.dpy(), False);
        auto b = open_display();
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->decorates(NativeRole::Dialog));
        EXPECT_FALSE(b->decorates(NativeRole::SaverPopup))
            << "the program draws the popup's caption";
        EXPECT_FALSE(b->decorates(NativeRole::Saver));
    }
    // A stale name of a check window that is gone is no window manager.
    XSetSelectionOwner(x.dpy(), wm_s0, None, CurrentTime);
    XChangeProperty(x.dpy(), root, net_check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&check), 1);
    // Destroying the window removes the property on it too. The root still names the id, but
    // nothing is left that names itself in return.
    XDestroyWindow(x.dpy(), check);
    XSync(x.dpy(), False);
    auto b = open_display();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->decorates(NativeRole::Dialog));
}

TEST_F(X11Display, SignalsBecomeTerminate) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        auto b = open_display();
        ASSERT_TRUE(b);
        // The signal goes to the test process itself. The open backend has to catch it, as the
        // default action of all three would end the test run.
        raise(sig);
        auto e = next(*b, {EventKind::Terminate}, milliseconds(1000));
        EXPECT_TRUE(e) << "signal " << sig;
    }
}

TEST_F(X11Display, AdoptedWindowIsDrawnIntoNeverGrabbed) {
    ::Window root = DefaultRootWindow(x.dpy());
    ::Window host = XCreateSimpleWindow(x.dpy(), root, 20, 30, 300, 200, 0, 0, 0x123456);
    XMapWindow(x.dpy(), host);
    XSync(x.dpy(), False);
    std::string error;
    // The window becomes the backend's screen, so the sizes below are the host's 300 x 200 and not
    // the server's 640 x 480.
    auto b = plat::x11::open_adopting(host, error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->screen_width(), 300);
    EXPECT_EQ(b->screen_height(), 200);
    plat::NativeId id = b->create_window(saver_spec());
    // No new window is made: the host's own id comes back, although the description asks for a
    // rectangle of 640 x 480.
    ASSERT_EQ(id, host);
    EXPECT_EQ(sweet_test::pixel_at(b->surface(id), 150, 100), 0u)
        << "without a screenshot the start is black";
    fill_rect(b->surface(id), 0, 0, 10, 10, 0, 0, 1);
    b->present(id, {0, 0, 10, 10});
    pump(*b);
    cairo_surface_t *shot = sweet_test::screenshot(x.dpy(), host);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(sweet_test::pixel_at(shot, 5, 5), 0x0000FFu);
    EXPECT_EQ(sweet_test::pixel_at(shot, 150, 100), 0u);
    cairo_surface_destroy(shot);
    // Success for another client proves that the backend did not take the keyboard. The grab is
    // given back right after.
    EXPECT_EQ(XGrabKeyboard(x.dpy(), root, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(x.dpy(), CurrentTime);

    XResizeWindow(x.dpy(), host, 320, 240);
    XSync(x.dpy(), False);
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            Event ev;
            // Reads on until 20 ms pass without an event, so a resize that comes behind other
            // events is found in the same round.
            while (b->wait_event(ev, plat::now_ms() + 20))
                if (ev.kind == EventKind::Resize && ev.window == id) return true;
            return false;
        },
        seconds(2)));
    EXPECT_EQ(b->screen_width(), 320);
    EXPECT_EQ(b->screen_height(), 240);

    XDestroyWindow(x.dpy(), host);
    XSync(x.dpy(), False);
    // The host belongs to someone else and can vanish at any time; the backend must report that as
    // the end of the run.
    EXPECT_TRUE(next(*b, {EventKind::Terminate}, milliseconds(2000)))
        << "the window went: the run ends";
}

TEST_F(X11Display, AdoptedWindowStartsOnItsScreenshot) {
    ::Window root = DefaultRootWindow(x.dpy());
    ::Window host = XCreateSimpleWindow(x.dpy(), root, 0, 0, 200, 100, 0, 0, 0);
    Pixmap shot =
        XCreatePixmap(x.dpy(), host, 200, 100, static_cast<unsigned>(DefaultDepth(x.dpy(), 0)));
    GC gc = XCreateGC(x.dpy(), shot, 0, nullptr);
    XSetForeground(x.dpy(), gc, 0x00FF00);
    XFillRectangle(x.dpy(), shot, gc, 0, 0, 200, 100);
    XFreeGC(x.dpy(), gc);
    Atom prop = XInternAtom(x.dpy(), "_SCREENSAVER_SCREENSHOT", False);
    // The property holds the pixmap's id and not its pixels. It is set before open_adopting, so
    // the backend can find it when it makes its start picture.
    XChangeProperty(x.dpy(), host, prop, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&shot), 1);
    XMapWindow(x.dpy(), host);
    XSync(x.dpy(), False);
    std::string error;
    auto b = plat::x11::open_adopting(host, error);
    ASSERT_TRUE(b) << error;
    plat::NativeId id = b->create_window(saver_spec());
    ASSERT_NE(id, 0u);
    EXPECT_EQ(sweet_test::pixel_at(b->surface(id), 100, 50), 0x00FF00u);
    // Freed only after the backend has filled its surface, because until then the pixmap is the
    // sole source of the picture.
    XFreePixmap(x.dpy(), shot);
}

TEST_F(X11Display, AdoptingAWindowThatIsNotThereFails) {
    std::string error;
    auto b = plat::x11::open_adopting(0x3ffffff, error);
    EXPECT_FALSE(b);
    // The reason must name the window in hexadecimal, so that the caller can see which id was
    // wrong.
    EXPECT_NE(error.find("0x3ffffff"), std::string::npos) << error;
}

// The whole text has to be a number. A sign, a leading space, a bare "0x" or a letter at the end
// makes it invalid, and so do zero, which is no window, and 99999999999, which does not fit in 32
// bits.
TEST(WindowIds, DecimalOrHex) {
    struct {
        const char *text;
        bool ok;
        unsigned long id;
    } cases[] = {{"12345", true, 12345}, {"0x1a2B", true, 0x1a2b}, {"0X10", true, 16},
                 {"0", false, 0},        {"", false, 0},           {"0x", false, 0},
                 {"12a", false, 0},      {"-5", false, 0},         {" 5", false, 0},
                 {"0x1g", false, 0},     {"99999999999", false, 0}};
    for (auto &c : cases) {
        unsigned long id = 0;
        EXPECT_EQ(plat::x11::parse_window_id(c.text, id), c.ok) << "\"" << c.text << "\"";
        // The id is looked at only on success; for text that is refused the test asks nothing of
        // it.
        if (c.ok) {
            EXPECT_EQ(id, c.id) << "\"" << c.text << "\"";
        }
    }
}

}  // namespace
