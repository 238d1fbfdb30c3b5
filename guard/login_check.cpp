// The login password checked through PAM in a forked child: the child runs the whole PAM
// conversation and writes one result byte to a pipe; the holder only polls and reads.
//
// The child takes PAM's failure delay over, so a wrong password is answered at once: the
// drawing process's prompt keeps its own growing wait after failures. No answer from the child
// (it crashed, or was killed) counts as a check that failed, never as a right one.
#include "guard/login_check.h"

#include <fcntl.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lockcore/channel.h"

namespace {

using lockcore::channel::CheckFailed;
using lockcore::channel::CheckRight;
using lockcore::channel::CheckWrong;

constexpr char kService[] = "sweetsav";

struct Entry {
    const char *text;
    std::size_t len;
};

void free_responses(pam_response *resp, int n) {
    for (int k = 0; k < n; ++k) {
        if (resp[k].resp) explicit_bzero(resp[k].resp, strlen(resp[k].resp));
        free(resp[k].resp);
    }
    free(resp);
}

// Answers PAM's questions: the typed entry for a prompt, echoed or not (the prompt took one
// entry, the answer to whichever question the stack asks); nothing for a message.
int converse(int n, const pam_message **msgs, pam_response **out, void *data) {
    const Entry *entry = static_cast<const Entry *>(data);
    if (n <= 0 || n > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto *resp =
        static_cast<pam_response *>(calloc(static_cast<std::size_t>(n), sizeof(pam_response)));
    if (!resp) return PAM_BUF_ERR;
    for (int i = 0; i < n; ++i) {
        int style = msgs[i]->msg_style;
        if (style == PAM_ERROR_MSG || style == PAM_TEXT_INFO) continue;
        if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON) {
            free_responses(resp, i);
            return PAM_CONV_ERR;
        }
        resp[i].resp = strndup(entry->text, entry->len);
        if (!resp[i].resp) {
            free_responses(resp, i);
            return PAM_BUF_ERR;
        }
    }
    *out = resp;
    return PAM_SUCCESS;
}

// PAM would sleep here after a failure; the prompt has its own wait, so nothing is slept.
void no_delay(int, unsigned, void *) {}

uint8_t check_in_child(const Entry &entry) {
    // A login password holds no zero byte: PAM would see only the part before it.
    if (memchr(entry.text, 0, entry.len)) return CheckWrong;
    struct passwd *pw = getpwuid(getuid());
    if (!pw || !pw->pw_name) return CheckFailed;
    std::string user = pw->pw_name;

    const pam_conv conv{converse, const_cast<Entry *>(&entry)};
    pam_handle_t *h = nullptr;
    if (pam_start(kService, user.c_str(), &conv, &h) != PAM_SUCCESS) return CheckFailed;
    int rc = pam_set_item(h, PAM_FAIL_DELAY, reinterpret_cast<const void *>(&no_delay));
    if (rc == PAM_SUCCESS) rc = pam_authenticate(h, PAM_DISALLOW_NULL_AUTHTOK);
    uint8_t result = CheckFailed;
    if (rc == PAM_AUTH_ERR) {
        result = CheckWrong;
    } else if (rc == PAM_SUCCESS) {
        // The password was right; the account must also be allowed in now.
        result = pam_acct_mgmt(h, 0) == PAM_SUCCESS ? CheckRight : CheckFailed;
    }
    pam_end(h, rc);
    return result;
}

[[noreturn]] void run_child(int wfd, std::string &copy) {
    // Nothing of the holder's: default signal handling (a PAM helper waits for its own
    // children), no descriptor but the pipe, and no life beyond the holder's.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (wfd > 3) close_range(3, static_cast<unsigned>(wfd) - 1, 0);
    close_range(static_cast<unsigned>(wfd) + 1, ~0U, 0);

    uint8_t result = check_in_child(Entry{copy.data(), copy.size()});
    explicit_bzero(copy.data(), copy.size());
    ssize_t w;
    do w = write(wfd, &result, 1);
    while (w < 0 && errno == EINTR);
    _exit(0);
}

void reap(pid_t pid) {
    // The holder may reap every child itself (waitpid(-1)); then this one is gone already.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace

bool login_check_start(uint32_t serial, std::string_view entry, LoginCheck &out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // The child's copy of the entry is made before the fork, so the child never allocates for it.
    std::string copy(entry);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        run_child(fds[1], copy);
    }
    explicit_bzero(copy.data(), copy.size());
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    out.pid = pid;
    out.fd = fds[0];
    out.serial = serial;
    return true;
}

uint8_t login_check_finish(LoginCheck &check) {
    if (check.fd < 0) return CheckFailed;
    uint8_t byte = CheckFailed;
    ssize_t n;
    do n = read(check.fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1 || (byte != CheckRight && byte != CheckWrong)) byte = CheckFailed;
    if (n < 0 && errno == EAGAIN) {
        // Called before the answer came: this check is given up, not waited for.
        login_check_cancel(check);
        return CheckFailed;
    }
    close(check.fd);
    check.fd = -1;
    // With its byte written, or its end of the pipe closed, the child is at its end.
    if (check.pid > 0) reap(check.pid);
    check.pid = -1;
    return byte;
}

void login_check_cancel(LoginCheck &check) {
    if (check.pid > 0) {
        kill(check.pid, SIGKILL);
        reap(check.pid);
    }
    if (check.fd >= 0) close(check.fd);
    check.pid = -1;
    check.fd = -1;
}
