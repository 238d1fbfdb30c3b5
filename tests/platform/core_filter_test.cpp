// The window and range filters of GetMessage and PeekMessage: a window takes its own messages and
// its descendants', a range takes the numbers inside it, and the quit comes through any filter.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "platform/session/session.h"

namespace {

// Painting must validate the window: without BeginPaint and EndPaint WM_PAINT would come again and
// again, and the loops that empty the queue with PeekMessage would not end.
LRESULT quiet_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// Two unrelated top-level windows and a child of the first are enough to tell a window's own
// messages, its descendants' and a stranger's apart.
class MessageFilter : public ::testing::Test {
  public:
    void SetUp() override {
        plat::new_session();
        display = plat::headless::install(plat::headless::Options{});
        WNDCLASS wc{};
        wc.lpfnWndProc = quiet_proc;
        wc.lpszClassName = "FilterTest";
        ASSERT_TRUE(RegisterClass(&wc));
        // None of the three is created visible, so no paint is due until a test shows a window.
        a = CreateWindowEx(0, "FilterTest", "a", WS_POPUP, 0, 0, 100, 100, 0, 0, 1, 0);
        a_child = CreateWindowEx(0, "FilterTest", "", WS_CHILD, 0, 0, 10, 10, a, 0, 1, 0);
        b = CreateWindowEx(0, "FilterTest", "b", WS_POPUP, 0, 0, 100, 100, 0, 0, 1, 0);
        ASSERT_TRUE(a && a_child && b);
        // Takes out whatever the creation queued, so that each test knows exactly what the queue
        // holds.
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    void TearDown() override { plat::end_session(); }

    plat::headless::Display *display = nullptr;
    HWND a = 0, a_child = 0, b = 0;
};

// The queue holds, in this order: b's 0x401, a_child's 0x402, a's 0x403, no window's 0x404.
TEST_F(MessageFilter, TakesTheFirstMessageTheFilterLets) {
    struct Case {
        const char *what;
        // Names one of the fixture's handles; this->*c.window below reads it from the running
        // test.
        HWND MessageFilter::*window;  // null member: no window filter
        // Both ends belong to the range, and 0, 0 means no range at all.
        UINT min, max;
        UINT expected;  // 0: nothing comes
    };
    const Case cases[] = {
        {"no filter", nullptr, 0, 0, 0x401},
        {"a window takes its child's", &MessageFilter::a, 0, 0, 0x402},
        {"a child takes its own", &MessageFilter::a_child, 0, 0, 0x402},
        {"another window its own", &MessageFilter::b, 0, 0, 0x401},
        {"a range", nullptr, 0x403, 0x404, 0x403},
        {"a range of one", nullptr, 0x404, 0x404, 0x404},
        {"window and range", &MessageFilter::a, 0x403, 0x4FF, 0x403},
        {"a range nothing is in", nullptr, 0x500, 0x5FF, 0},
        {"a window filter never takes the windowless", &MessageFilter::b, 0x404, 0x404, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PostMessage(b, 0x401, 0, 0);
        PostMessage(a_child, 0x402, 0, 0);
        PostMessage(a, 0x403, 0, 0);
        PostMessage(0, 0x404, 0, 0);
        // A handle of 0 means no window filter; it does not ask for the messages posted to no
        // window.
        HWND w = c.window ? this->*c.window : 0;
        MSG m{};
        // A mark no posted message has, to show below that a failed PeekMessage leaves the record
        // untouched.
        m.message = 0xDEAD;
        BOOL got = PeekMessage(&m, w, c.min, c.max, PM_REMOVE);
        if (c.expected) {
            ASSERT_TRUE(got);
            EXPECT_EQ(m.message, c.expected)
                << "expected 0x" << std::hex << c.expected << ", got 0x" << m.message;
        } else {
            EXPECT_FALSE(got) << "got 0x" << std::hex << m.message;
            EXPECT_EQ(m.message, 0xDEADu) << "nothing is written when nothing comes";
        }
        // What the filter left stays queued, in order.
        std::vector<UINT> left;
        // Reading without a filter also empties the queue, so that the next case starts with its
        // own four messages.
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
            if (m.message != WM_PAINT) left.push_back(m.message);
        // One of the four was taken, or none. The numbers were posted in rising order, so a rising
        // list proves that taking one from the middle did not disturb the rest.
        EXPECT_EQ(left.size(), c.expected ? 3u : 4u);
        for (size_t i = 1; i < left.size(); ++i) EXPECT_LT(left[i - 1], left[i]);
    }
}

TEST_F(MessageFilter, QuitComesThroughAnyFilter) {
    PostMessage(a, 0x401, 0, 0);
    PostQuitMessage(7);
    MSG m{};
    // The filter fits neither message: wrong window and wrong range for 0x401. GetMessage still
    // returns, with the FALSE that means WM_QUIT, and passes over the older message in the queue.
    EXPECT_FALSE(GetMessage(&m, b, 0x500, 0x500));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, 0x401u) << "the filtered message is still there";
}

TEST_F(MessageFilter, TimersAndPaintsFollowTheFilter) {
    ASSERT_TRUE(SetTimer(a, 1, 50, nullptr));
    ASSERT_TRUE(SetTimer(b, 2, 100, nullptr));
    MSG m{};
    // b's timer comes although a's is due first: a's does not wake a loop that filters for b.
    ASSERT_TRUE(GetMessage(&m, b, WM_TIMER, WM_TIMER));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(m.wParam, 2u);
    // Waiting moves the virtual clock: it went to 100, when b's timer was due, past 50, when a's
    // was.
    EXPECT_EQ(plat::now_ms(), 100);
    // Without the window filter a's timer comes at once, as it has been due since 50.
    ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a) << "a's timer waited";

    // Showing the windows makes both of them due for painting, which the two filters below must
    // hold back or let through.
    ShowWindow(b, SW_SHOWNORMAL);
    ShowWindow(a, SW_SHOWNORMAL);
    EXPECT_FALSE(PeekMessage(&m, 0, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE)) << "paints are outside";
    // Both windows wait for a paint; the window filter picks b's.
    ASSERT_TRUE(PeekMessage(&m, b, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, b);
    KillTimer(a, 1);
    KillTimer(b, 2);
}

}  // namespace
