// Dialogs on a real X server (a private Xvfb), run in this process on the X11 display: the
// window carries the dialog's title, icon and owner, takes text typed with xdotool, and closes
// on the close request a window manager sends, or, with none running, from the system box of
// the caption the program draws. Every wait is bounded; every process started here ends here.
#include <gtest/gtest.h>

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

using namespace std::chrono_literals;

namespace {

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

}  // namespace
