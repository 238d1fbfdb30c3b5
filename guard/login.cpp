// The login password in the holder: the setting, the checks the drawing process asks for, and
// the verdict, which with the setting on only the holder's own check can give.
#include <fcntl.h>
#include <poll.h>
#include <string.h>

#include <cstdlib>
#include <string>

#include "guard/holder.h"
#include "guard/login_check.h"
#include "lockcore/file_text.h"
#include "lockcore/ini.h"
#include "lockcore/retry.h"

namespace {

using lockcore::channel::Kind;
using lockcore::channel::Message;

struct Login {
    bool on = false;        // UseLoginPassword as last read successfully
    bool right = false;     // the holder's own check said the entry was right
    LoginCheck check;       // the check under way, if any
    int failures = 0;       // wrong entries in a row
    int64_t wait_until = 0; // no check before this, after wrong entries
} s;

void answer(uint32_t serial, uint8_t code) {
    Message m;
    m.kind = Kind::CheckResult;
    m.serial = serial;
    m.code = code;
    child_send(m);
}

}  // namespace

bool login_mode() {
    // Read afresh as the drawing process reads it, so that the setting removed from another
    // session counts at once: a file read whole decides (no key is off); one that is missing or
    // cannot be read keeps the value in force.
    lockcore::FileText f = lockcore::read_file_at(AT_FDCWD, g.ini.c_str());
    if (f.state == lockcore::FileState::ok && !f.over_limit) {
        std::optional<std::string_view> v =
            lockcore::ini::find_value(f.text, "ScreenSaver.Sweetsav", "UseLoginPassword");
        s.on = g.protect && v && std::atoi(std::string(*v).c_str()) != 0;
    }
    explicit_bzero(f.text.data(), f.text.size());
    return s.on;
}

void login_check_asked(Message &m, int64_t now) {
    std::string entry = std::move(m.text);
    explicit_bzero(m.text.data(), m.text.size());
    if (!login_mode()) {
        answer(m.serial, lockcore::channel::CheckFailed);
    } else if (s.check.pid > 0) {
        // One entry at a time: a drawing process that asks again before the answer is refused.
        answer(m.serial, lockcore::channel::CheckFailed);
    } else if (now < s.wait_until) {
        // The wait after wrong entries is kept here too, so that a drawing process that lied
        // about its own could not try the login password at the speed of PAM.
        answer(m.serial, lockcore::channel::CheckWrong);
    } else if (!login_check_start(m.serial, entry, s.check)) {
        answer(m.serial, lockcore::channel::CheckFailed);
    }
    explicit_bzero(entry.data(), entry.size());
}

int login_fd() { return s.check.pid > 0 ? s.check.fd : -1; }

void login_poll(int64_t now) {
    if (s.check.pid <= 0) return;
    pollfd p{s.check.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    uint32_t serial = s.check.serial;
    uint8_t code = login_check_finish(s.check);
    s.check = LoginCheck{};
    if (code == lockcore::channel::CheckRight) {
        s.failures = 0;
        s.right = true;
    } else if (code == lockcore::channel::CheckWrong) {
        ++s.failures;
        if (uint32_t wait = lockcore::retry_wait_ms(s.failures)) s.wait_until = now + wait;
    }
    answer(serial, code);
}

bool login_verdict_allowed() { return !login_mode() || s.right; }

void login_end() { login_check_cancel(s.check); }

bool login_check_now(std::string_view entry) {
    LoginCheck c;
    if (!login_check_start(0, entry, c)) return false;
    // The holder's own prompt has nothing else to do meanwhile: PAM's delay is taken over, so
    // even a wrong entry answers soon.
    pollfd p{c.fd, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) {
        login_check_cancel(c);
        return false;
    }
    return login_check_finish(c) == lockcore::channel::CheckRight;
}
