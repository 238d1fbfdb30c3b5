// Dialogs on a real X server (a private Xvfb), run in this process on the X11 display: the
// window carries the dialog's title, icon and owner, takes text typed with xdotool, and closes
// on the close request a window manager sends, or, with none running, from the system box of
// the caption the program draws; a window manager may place it, a message box is modal, and the
// pointer is the I-beam over a field. Every wait is bounded; every process started here ends
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends/x11/x11.h"
#include "platform/core/window_internal.h"
#include "platform/platform.h"
#include "platform/session/session.h"

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "tests/support/xvfb.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

using namespace std::chrono_literals;

namespace {

// The pointer as the server shows it now: its size, hot spot and pixels.
struct PointerImage {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const PointerImage &) const = default;
};

PointerImage pointer_image(Display *dpy) {
    PointerImage p;
    if (XFixesCursorImage *c = XFixesGetCursorImage(dpy)) {
        p = {c->width, c->height, c->xhot, c->yhot,
             std::vector<unsigned long>(c->pixels, c->pixels + c->width * c->height)};
        XFree(c);
    }
    return p;
}

// A cursor of the cursor font as this server shows it, over a small window of the test's own at
// the bottom right corner of the screen.
PointerImage font_cursor_image(Display *dpy, unsigned shape) {
    ::Window root = DefaultRootWindow(dpy);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.cursor = XCreateFontCursor(dpy, shape);
    ::Window w = XCreateWindow(dpy, root, 620, 460, 20, 20, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWCursor, &a);
    XMapRaised(dpy, w);
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, 630, 470);
    XSync(dpy, False);
    PointerImage p = pointer_image(dpy);
    XDestroyWindow(dpy, w);
    XFreeCursor(dpy, a.cursor);
    XSync(dpy, False);
    return p;
}

// A script that timer ticks play while a dialog's modal loop runs: each step waits (a bounded
// number of ticks) for its condition, then acts.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};
std::vector<Step> g_steps;
std::size_t g_next = 0;
int g_ticks = 0;
constexpr int kMaxTicks = 150;  // 15 seconds at 100 ms
std::vector<HWND> g_dialogs;    // innermost last
std::vector<WPARAM> g_commands;

LRESULT driver_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg != WM_TIMER) return DefWindowProc(h, msg, w, l);
    if (++g_ticks > kMaxTicks) {
        ADD_FAILURE() << "step " << g_next + 1 << " waited too long";
        g_ticks = 0;
        for (HWND d : g_dialogs) EndDialog(d, -2);
        g_next = g_steps.size();
        return 0;
    }
    if (g_next < g_steps.size() && (!g_steps[g_next].ready || g_steps[g_next].ready())) {
        g_ticks = 0;
        Step s = g_steps[g_next++];  // a step may run a nested dialog that plays later steps
        if (s.act) s.act();
    }
    return 0;
}

BOOL dialog_proc(HWND h, UINT msg, WPARAM w, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        g_dialogs.push_back(h);
        return TRUE;
    case WM_COMMAND:
        if (w == IDOK || w == IDCANCEL) {
            g_commands.push_back(w);
            EndDialog(h, w == IDOK ? 1 : 0);
            g_dialogs.pop_back();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

class DialogE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << x.error();
        setenv("DISPLAY", x.name().c_str(), 1);
        plat::new_session();
        std::string error;
        auto b = plat::x11::open(error);
        ASSERT_TRUE(b) << error;
        plat::set_backend(std::move(b));
        WNDCLASS wc{};
        wc.lpfnWndProc = driver_proc;
        wc.lpszClassName = "E2EDriver";
        RegisterClass(&wc);
        driver = CreateWindowEx(0, "E2EDriver", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 1, 0);
        ASSERT_NE(driver, 0);
        g_steps.clear();
        g_next = 0;
        g_ticks = 0;
        g_dialogs.clear();
        g_commands.clear();
        SetTimer(driver, 1, 100, nullptr);
    }
    void TearDown() override { plat::end_session(); }

    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }

    std::string utf8_title_of(::Window w) {
        Atom type;
        int format;
        unsigned long n, left;
        unsigned char *data = nullptr;
        std::string out;
        Atom prop = XInternAtom(x.dpy(), "_NET_WM_NAME", False);
        if (XGetWindowProperty(x.dpy(), w, prop, 0, 1024, False, AnyPropertyType, &type, &format,
                               &n, &left, &data) == Success &&
            data)
            out.assign(reinterpret_cast<char *>(data), n);
        if (data) XFree(data);
        return out;
    }
    unsigned long icon_words(::Window w) {
        Atom type;
        int format;
        unsigned long n = 0, left;
        unsigned char *data = nullptr;
        Atom prop = XInternAtom(x.dpy(), "_NET_WM_ICON", False);
        XGetWindowProperty(x.dpy(), w, prop, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &n,
                           &left, &data);
        unsigned long width = 0;
        if (data && n >= 2) width = reinterpret_cast<unsigned long *>(data)[0];
        if (data) XFree(data);
        return n >= 2 ? width : 0;
    }
    ::Window window_titled(const std::string &title) {
        return sweet_test::window_titled(x.dpy(), title);
    }
    // What a window manager sends when its close button is pressed.
    void close_request(::Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(x.dpy(), "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(x.dpy(), "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.dpy(), w, False, NoEventMask, &e);
        XFlush(x.dpy());
    }
    POINT origin_of(::Window w) {
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(x.dpy(), w, DefaultRootWindow(x.dpy()), 0, 0, &rx, &ry, &child);
        return POINT{static_cast<int16_t>(rx), static_cast<int16_t>(ry)};
    }
    // The atoms of a window's list of them, such as _NET_WM_STATE.
    std::vector<Atom> atoms_of(::Window w, const char *property) {
        Atom type;
        int format;
        unsigned long n = 0, left;
        unsigned char *data = nullptr;
        std::vector<Atom> out;
        if (XGetWindowProperty(x.dpy(), w, XInternAtom(x.dpy(), property, False), 0, 64, False,
                               XA_ATOM, &type, &format, &n, &left, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<Atom *>(data), reinterpret_cast<Atom *>(data) + n);
        if (data) XFree(data);
        return out;
    }
    // Moves the pointer to the middle of a control.
    void point_at(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        XWarpPointer(x.dpy(), None, DefaultRootWindow(x.dpy()), 0, 0, 0, 0, (r.left + r.right) / 2,
                     (r.top + r.bottom) / 2);
        XSync(x.dpy(), False);
    }
    std::string text(int id) {
        char buf[64] = "";
        if (!g_dialogs.empty())
            GetDlgItemText(g_dialogs.back(), static_cast<int16_t>(id), buf, sizeof buf);
        return buf;
    }

    sweet_test::Xvfb x{640, 480};
    HWND driver = 0;
};

TEST_F(DialogE2E, ADialogHasItsTitleTakesTypedTextAndClosesOnTheCloseRequest) {
    ::Window xid = 0;
    std::string typed;
    g_steps = {
        {[&] { return (xid = window_titled("Change Password")) != 0; },
         [&] {
             EXPECT_TRUE(xdotool({"type", "--delay", "30", "hello"}));
         }},
        {[&] { return text(104) == "hello"; },
         [&] {
             typed = text(104);
             close_request(xid);
         }},
    };
    int16_t r = DialogBox(1, 2000, 0, dialog_proc);
    ASSERT_NE(xid, 0u) << "the dialog's window never appeared";
    EXPECT_EQ(typed, "hello");
    EXPECT_EQ(r, 0) << "Close means Cancel";
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{IDCANCEL}));
    EXPECT_EQ(x.ok(), true);
}

TEST_F(DialogE2E, TheWindowCarriesTitleIconAndOwnerAndTheDrawnSystemBoxCloses) {
    ::Window outer = 0, inner = 0;
    std::string utf8;
    unsigned long icon_width = 0;
    ::Window transient_for = 0;
    g_steps = {
        {[&] { return (outer = window_titled("Sweetfall Saver (version 2.2)")) != 0; },
         [&] {
             utf8 = utf8_title_of(outer);
             icon_width = icon_words(outer);
             // A second dialog over the first, owned by it.
             DialogBox(1, 2000, g_dialogs.back(), dialog_proc);
         }},
        {[&] { return (inner = window_titled("Change Password")) != 0; },
         [&] {
             XGetTransientForHint(x.dpy(), inner, &transient_for);
             close_request(inner);
         }},
        {[&] { return window_titled("Change Password") == 0; },
         [&] {
             // No window manager runs here, so the program drew the caption: its system box
             // (the left end of the caption) closes the dialog.
             POINT o = origin_of(outer);
             EXPECT_TRUE(xdotool(
                 {"mousemove", std::to_string(o.x + 8), std::to_string(o.y + 10), "click", "1"}));
         }},
    };
    int16_t r = DialogBox(1, 2003, 0, dialog_proc);
    ASSERT_NE(outer, 0u);
    EXPECT_EQ(utf8, "Sweetfall Saver (version 2.2)");
    EXPECT_EQ(icon_width, 32u) << "the program's icon is the window's icon";
    EXPECT_EQ(transient_for, outer);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{IDCANCEL, IDCANCEL}));
}

TEST_F(DialogE2E, AWindowManagerMayPlaceTheDialogAndAMessageBoxIsModalForItsOwner) {
    ::Window config = 0, box = 0, box_for = 0;
    long flags = 0;
    std::vector<Atom> config_state, box_state;
    g_steps = {
        {[&] { return (config = window_titled("Sweetfall Saver (version 2.2)")) != 0; },
         [&] {
             XSizeHints h{};
             long supplied = 0;
             if (XGetWMNormalHints(x.dpy(), config, &h, &supplied)) flags = h.flags;
             config_state = atoms_of(config, "_NET_WM_STATE");
             MessageBox(g_dialogs.back(), "Something to say", "A box", MB_OK);
         }},
        {[&] { return (box = window_titled("A box")) != 0; },
         [&] {
             box_state = atoms_of(box, "_NET_WM_STATE");
             XGetTransientForHint(x.dpy(), box, &box_for);
             close_request(box);
         }},
        {[&] { return window_titled("A box") == 0; }, [&] { close_request(config); }},
    };
    DialogBox(1, 2003, 0, dialog_proc);
    ASSERT_NE(config, 0u);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(flags & PPosition) << "the place is the program's";
    EXPECT_FALSE(flags & USPosition) << "no user asked for it";
    EXPECT_TRUE(flags & PMinSize && flags & PMaxSize) << "and the size stays fixed";
    Atom modal = XInternAtom(x.dpy(), "_NET_WM_STATE_MODAL", False);
    auto is_modal = [&](const std::vector<Atom> &state) {
        return std::find(state.begin(), state.end(), modal) != state.end();
    };
    EXPECT_TRUE(is_modal(box_state)) << "the message box is modal";
    EXPECT_EQ(box_for, config) << "for its owner";
    EXPECT_FALSE(is_modal(config_state)) << "the dialog of /c, which has no owner, is not";
}

TEST_F(DialogE2E, ThePointerIsTheIBeamOverAFieldAndTheArrowElsewhere) {
    const PointerImage ibeam = font_cursor_image(x.dpy(), XC_xterm);
    const PointerImage arrow = font_cursor_image(x.dpy(), XC_left_ptr);
    ASSERT_FALSE(ibeam.pixels.empty());
    ASSERT_NE(ibeam, arrow);
    HWND dlg = 0;
    bool over_line = false, over_ok = false, over_interval = false;
    // Each step waits for the pointer the one before asked for; a wrong one times the case out.
    g_steps = {
        {[&] { return window_titled("Sweetfall Saver (version 2.2)") != 0; },
         [&] {
             dlg = g_dialogs.back();
             point_at(GetDlgItem(dlg, 1004));  // Line 1
         }},
        {[&] { return pointer_image(x.dpy()) == ibeam; },
         [&] {
             over_line = true;
             point_at(GetDlgItem(dlg, IDOK));
         }},
        {[&] { return pointer_image(x.dpy()) == arrow; },
         [&] {
             over_ok = true;
             point_at(GetDlgItem(dlg, 101));  // the interval
         }},
        {[&] { return pointer_image(x.dpy()) == ibeam; },
         [&] {
             over_interval = true;
             EndDialog(dlg, 0);
         }},
    };
    DialogBox(1, 2003, 0, dialog_proc);
    EXPECT_TRUE(over_line) << "the I-beam over the first line's field";
    EXPECT_TRUE(over_ok) << "the arrow over OK";
    EXPECT_TRUE(over_interval) << "the I-beam again over the interval's field";
}

}  // namespace
