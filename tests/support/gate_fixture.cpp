// The gate's fixture: the owner window and its ticks, the steps, the call of the gate.
#include "tests/support/gate_fixture.h"

#include <algorithm>

#include "host/skeleton.h"
#include "password/password.h"
#include "platform/dialog/dialog_internal.h"

namespace sweet_test {

namespace {

// A window procedure is a plain function without access to the fixture, so the count is kept at
// file level; SetUp zeroes it for each case.
int g_owner_ticks = 0;

LRESULT OwnerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) ++g_owner_ticks;
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

}  // namespace

std::vector<HWND> Dialogs() {
    std::vector<HWND> out;
    for (HWND h : plat::top_level_windows())
        if (IsWindow(h) && plat::dialog::state_of(h)) out.push_back(h);
    return out;
}

HWND Prompt() {
    for (HWND h : Dialogs())
        if (GetDlgItem(h, 107)) return h;
    return 0;
}

void GateTest::SetUp() {
    hMainInstance = 1;
    load_strings();
    g_owner_ticks = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = 1;
    wc.lpszClassName = "GateTestOwner";
    ASSERT_TRUE(RegisterClass(&wc));
    owner = CreateWindowEx(0, "GateTestOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0, 1,
                           0);
    ASSERT_NE(owner, 0);
    ASSERT_TRUE(SetTimer(owner, 1, 50, nullptr));
}

// last_step keeps the latest due time, whatever order the steps are given in, and ask() pumps
// messages until the clock has passed it.
void GateTest::at(int64_t ms, std::function<void()> step) {
    last_step = std::max(last_step, plat::now_ms() + ms);
    screen().call_at(plat::now_ms() + ms, std::move(step));
}

int16_t GateTest::ask() {
    int call = ++calls;
    // The step cannot be withdrawn, so a changed `calls` disarms it: the first ask() captures 1
    // and leaves 2 behind, the next captures 3. It goes straight to call_at, so last_step does not
    // grow by a minute.
    screen().call_at(plat::now_ms() + 60000, [this, call] {
        if (call != calls) return;
        ADD_FAILURE() << "a dialog was still open after a minute";
        for (HWND h : Dialogs()) EndDialog(h, -2);
    });
    int16_t r = fnGetPassword(owner);
    ++calls;
    MSG m;
    // The owner's 50 ms timer keeps messages coming, so the loop gets to test the clock again.
    while (plat::now_ms() <= last_step && GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return r;
}

int GateTest::owner_ticks() const { return g_owner_ticks; }

}  // namespace sweet_test
