// A fixture for dialog tests: a session of its own on a headless screen, and a way to run a
// dialog while a script of steps (keys, clicks, checks) plays each time its loop would wait.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/recorder.h"
#include "tests/support/session_scope.h"

namespace sweet_test {

class DialogTest : public ::testing::Test {
    SessionScope session_;  // first: the stand-in's state of this test, ended after the rest

  public:  // so that tables of cases can drive the fixture
    DialogTest();
    ~DialogTest() override;

    plat::headless::Display &screen() { return *display_; }

    using Step = std::function<void()>;
    // Runs DialogBox(template, owner) with the recording dialog procedure. Each step runs when the
    // loop has nothing left to do; once the steps are spent the dialog is ended with -2 and the
    // test fails, so a script that forgets to close its dialog does not hang.
    int16_t run(uint16_t templateId, HWND owner, std::vector<Step> steps, HINSTANCE inst = 1);
    // The same for any modal call (a message box, say): body runs with the steps scripted.
    int16_t script(std::vector<Step> steps, const std::function<int16_t()> &body);
    // The dialog that the latest run made (set at WM_INITDIALOG).
    HWND dlg() const { return dlg_; }
    HWND item(int16_t id) const { return GetDlgItem(dlg_, id); }
    // Ends the dialog from a step (outside any message), waking its loop to notice.
    void end(int16_t result = 0);

    // Input, as the display would deliver it.
    void key(WPARAM vk, char ch = 0) {
        screen().key(static_cast<uint16_t>(vk), static_cast<uint8_t>(ch));
    }
    void alt(char letter);  // Alt+letter: a system key with its character
    void shift_tab();
    void type(const std::string &text) { screen().type(text); }
    void click(HWND control);  // press and release at its centre

    // The focus, as the id of the dialog's control that has it (-1 for none or another window).
    int focus_id() const;

    MessageRecorder recorder{false};
    // OK ends a run with 1 and Cancel with 0 unless the responder answers the command itself.
    bool end_on_ok_cancel = true;

  private:
    static BOOL capture_proc(HWND h, UINT m, WPARAM w, LPARAM l);
    plat::headless::Display *display_ = nullptr;
    HWND dlg_ = 0;
    std::vector<Step> steps_;
    std::size_t next_step_ = 0;
    int overrun_ = 0;
};

// A window class whose procedure records (registered once per test by the fixture).
extern const char kRecordingClass[];

}  // namespace sweet_test
