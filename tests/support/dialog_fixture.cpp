// The dialog fixture: each test starts in a session of its own, as a fresh process would, and
// drives its dialog through the headless display's idle hook, one step each time the modal loop
// runs out of work.
#include "tests/support/dialog_fixture.h"

#include "platform/core/runtime.h"
#include "platform/dialog/dialog_internal.h"

namespace sweet_test {

const char kRecordingClass[] = "RecordingWindow";

namespace {
DialogTest *g_running = nullptr;
}  // namespace

BOOL DialogTest::capture_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITDIALOG && g_running && !g_running->dlg_) g_running->dlg_ = h;
    BOOL r = recording_dlgproc(h, m, w, l);
    // Unless the test's responder took the command, OK and Cancel end the dialog with their id.
    if (!r && m == WM_COMMAND && (w == IDOK || w == IDCANCEL) && g_running &&
        g_running->end_on_ok_cancel) {
        EndDialog(h, static_cast<int16_t>(w == IDOK ? IDOK : 0));
        return TRUE;
    }
    return r;
}

DialogTest::DialogTest() {
    set_dlg_responder({});
    plat::headless::Options o;
    o.width = 800;
    o.height = 600;
    display_ = plat::headless::install(o);
    WNDCLASS wc{};
    wc.lpfnWndProc = recording_wndproc;
    wc.lpszClassName = kRecordingClass;
    RegisterClass(&wc);
    plat::dialog::ensure_setup();
    recorder.watch();
}

DialogTest::~DialogTest() { set_dlg_responder({}); }

int16_t DialogTest::script(std::vector<Step> steps, const std::function<int16_t()> &body) {
    steps_ = std::move(steps);
    next_step_ = 0;
    overrun_ = 0;
    screen().set_idle([this] {
        // A step runs as an action of the display, so that what it posts is seen at once.
        if (next_step_ < steps_.size()) {
            screen().call_at(plat::now_ms(), steps_[next_step_++]);
            return true;
        }
        // Out of steps with the dialog still open: end it, then tear windows down, then give up.
        switch (overrun_++) {
        case 0:
            ADD_FAILURE() << "the script ended with the dialog still open";
            screen().call_at(plat::now_ms(), [] {
                for (HWND h : plat::top_level_windows()) EndDialog(h, -2);
                PostMessage(0, WM_NULL, 0, 0);  // wakes the dialog's loop
            });
            return true;
        case 1:
            screen().call_at(plat::now_ms(), [] {
                for (HWND h : plat::top_level_windows()) DestroyWindow(h);
            });
            return true;
        default:
            return false;
        }
    });
    int16_t r = body();
    screen().set_idle({});
    return r;
}

int16_t DialogTest::run(uint16_t templateId, HWND owner, std::vector<Step> steps, HINSTANCE inst) {
    dlg_ = 0;
    g_running = this;
    int16_t r =
        script(std::move(steps), [&] { return DialogBox(inst, templateId, owner, capture_proc); });
    g_running = nullptr;
    return r;
}

void DialogTest::end(int16_t result) {
    EndDialog(dlg_, result);
    PostMessage(0, WM_NULL, 0, 0);
}

void DialogTest::alt(char letter) {
    uint16_t vk =
        static_cast<uint16_t>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    screen().key(vk, static_cast<uint8_t>(letter), true);
}

void DialogTest::shift_tab() {
    screen().key_down(VK_SHIFT);
    screen().key(VK_TAB, 9, false, true);
    screen().key_up(VK_SHIFT);
}

void DialogTest::click(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    screen().click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

int DialogTest::focus_id() const {
    HWND f = GetFocus();
    if (!f || GetParent(f) != dlg_) return -1;
    return GetWindowWord(f, GWW_ID);
}

}  // namespace sweet_test
