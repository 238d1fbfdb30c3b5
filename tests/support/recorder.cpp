// The message recorder: posted messages are told from sent ones by a message-filter hook that
// sees what a modal loop retrieves just before it is dispatched.
#include "tests/support/recorder.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace sweet_test {

namespace {
// The hook and the two procedures are plain functions with no object passed to them, so they find
// the recorder here. The one made last is current.
MessageRecorder *g_current = nullptr;
// Kept apart from the recorder: it answers even when no recorder exists, and stays set until it is
// replaced.
DlgResponder g_responder;
}  // namespace

std::string message_name(UINT m) {
    static const std::map<UINT, const char *> names = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"},
        {0x0087, "WM_GETDLGCODE"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_INITDIALOG, "WM_INITDIALOG"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_USER, "WM_USER+0"},
        {WM_USER + 1, "WM_USER+1"},
        {EM_LIMITTEXT, "EM_LIMITTEXT"},
    };
    auto it = names.find(m);
    if (it != names.end()) return it->second;
    // A message not in the table is still told apart by its number, so 0x0402 reads "0x0402".
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", m);
    return buf;
}

std::string describe(const Msg &m) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s to 0x%04X (%u, 0x%08X) %s", message_name(m.message).c_str(),
                  m.hwnd, m.wParam, static_cast<unsigned>(m.lParam),
                  m.how == How::Sent ? "sent" : "posted");
    return buf;
}

MessageRecorder::MessageRecorder(bool watch_loops) {
    g_current = this;
    if (watch_loops) watch();
}

void MessageRecorder::watch() {
    // A second call takes the earlier hook out first, so that the chain does not hold the same
    // function twice with next_ leading back to it.
    if (watching_) UnhookWindowsHook(WH_MSGFILTER, &MessageRecorder::hook);
    watching_ = true;
    next_ = SetWindowsHook(WH_MSGFILTER, &MessageRecorder::hook);
}

MessageRecorder::~MessageRecorder() {
    if (watching_) UnhookWindowsHook(WH_MSGFILTER, &MessageRecorder::hook);
    // If a later recorder has taken the place meanwhile, it stays current.
    if (g_current == this) g_current = nullptr;
}

MessageRecorder *MessageRecorder::current() { return g_current; }

LRESULT MessageRecorder::hook(int16_t code, WPARAM wParam, LPMSG msg) {
    MessageRecorder *r = g_current;
    // Only a copy is noted here, as the message has not reached its window yet; record() matches
    // it on arrival. A message that never arrives there stays pending until the next retrieval
    // overwrites it.
    if (r && msg) r->pending_ = *msg;
    // The rest of the hook chain decides whether the message goes on; with no recorder, 0 lets it
    // through.
    return r ? DefHookProc(code, wParam, msg, &r->next_) : 0;
}

void MessageRecorder::retrieved(const MSG &m) { pending_ = m; }

void MessageRecorder::record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    How how = How::Sent;
    // All four values must agree, because other messages may be sent to the procedures between the
    // retrieval and the dispatch. Those are logged as sent and leave the pending one waiting.
    if (pending_ && pending_->hwnd == hwnd && pending_->message == message &&
        pending_->wParam == wParam && pending_->lParam == lParam) {
        how = How::Posted;
        // One retrieval accounts for one record. If a handler is sent an exact copy of the message
        // it is handling, the first is logged as posted and the copy as sent.
        pending_.reset();
    }
    log_.push_back(Msg{hwnd, message, wParam, lParam, how});
}

std::vector<Msg> MessageRecorder::of(std::vector<UINT> messages, HWND hwnd) const {
    std::vector<Msg> out;
    for (const Msg &m : log_) {
        if (hwnd && m.hwnd != hwnd) continue;
        if (!messages.empty() &&
            std::find(messages.begin(), messages.end(), m.message) == messages.end())
            continue;
        out.push_back(m);
    }
    return out;
}

LRESULT recording_wndproc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the default handling, so messages which that handling sends come later in
    // the log: WM_CLOSE stands before the WM_DESTROY it leads to.
    if (MessageRecorder *r = MessageRecorder::current()) r->record(hwnd, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void set_dlg_responder(DlgResponder r) { g_responder = std::move(r); }

BOOL recording_dlgproc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (MessageRecorder *r = MessageRecorder::current()) r->record(hwnd, message, wParam, lParam);
    // An empty optional means no answer and falls through to FALSE, while a responder's own FALSE
    // is returned as an answer.
    if (g_responder)
        if (auto answer = g_responder(hwnd, message, wParam, lParam)) return *answer;
    return FALSE;
}

::testing::AssertionResult same_messages(const std::vector<Msg> &expected,
                                         const std::vector<Msg> &got) {
    // Runs to the longer length, so a missing or extra message is a difference too: with 2
    // expected and 3 received, message 3 fails with "expected nothing more".
    for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
        std::string e = i < expected.size() ? describe(expected[i]) : "nothing more";
        std::string g = i < got.size() ? describe(got[i]) : "nothing more";
        if (e != g)
            return ::testing::AssertionFailure()
                   << "message " << i + 1 << ": expected " << e << ", got " << g;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace sweet_test
