// A message recorder for tests: the window and dialog procedures here write every message they
// receive ({window, message, wParam, lParam, sent or posted}) for comparison with a table.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sweet_test {

enum class How { Sent, Posted };

struct Msg {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    How how = How::Sent;
    bool operator==(const Msg &) const = default;
};

// "WM_COMMAND to 0x0021 (1, 0x00000022) sent"
std::string describe(const Msg &m);
std::string message_name(UINT message);

class MessageRecorder {
  public:
    // With watch_loops, a message-filter hook notes each message that a modal loop retrieves, so
    // that a procedure's record of it says "posted"; everything else it receives was sent.
    explicit MessageRecorder(bool watch_loops = true);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    static MessageRecorder *current();
    // Installs the hook now (after a reset of the windowing state has dropped every hook).
    void watch();

    void record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // For a loop of the test's own: the message it is about to dispatch was posted.
    void retrieved(const MSG &m);
    void clear() { log_.clear(); }

    const std::vector<Msg> &all() const { return log_; }
    // The records of these messages only (all when empty), in order, optionally for one window.
    std::vector<Msg> of(std::vector<UINT> messages, HWND hwnd = 0) const;
    std::size_t count(UINT message, HWND hwnd = 0) const { return of({message}, hwnd).size(); }

  private:
    static LRESULT hook(int16_t code, WPARAM wParam, LPMSG msg);
    bool watching_ = false;
    HHOOK next_ = nullptr;
    std::optional<MSG> pending_;
    std::vector<Msg> log_;
};

// A window procedure that records, then does the default.
LRESULT recording_wndproc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A dialog procedure that records, then answers with the responder (0 when there is none or it
// has no answer). The responder is cleared by set_dlg_responder({}).
using DlgResponder = std::function<std::optional<BOOL>(HWND, UINT, WPARAM, LPARAM)>;
void set_dlg_responder(DlgResponder r);
BOOL recording_dlgproc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Compares recorded messages with a table, saying "expected X, got Y" for the first difference.
::testing::AssertionResult same_messages(const std::vector<Msg> &expected,
                                         const std::vector<Msg> &got);

}  // namespace sweet_test
