// The drawing process's life: started with the channel as descriptor 3, told the screen and the
// keyboard, pinged after a second of silence, replaced at once when it dies; its messages,
// strictly taken.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "guard/holder.h"

namespace {

using lockcore::channel::Kind;
using lockcore::channel::Message;
using lockcore::channel::Received;

constexpr int64_t kPingEvery = 1000;
constexpr int64_t kSilenceLimit = 5000;  // a drawer that answers nothing for this long is dead
constexpr int64_t kDeathWindow = 60000;
constexpr size_t kDeathsToGiveUp = 5;
constexpr int kReadBatch = 256;  // messages taken in one turn of the loop

int64_t g_died_at = -1;  // when the last drawer died, for the timing note

bool timing() {
    const char *t = std::getenv("SWEETSAV_GUARD_TIMING");
    return t && *t == '1';
}

void child_gone(int64_t now) {
    g_hooks.pointer_shown(false);  // the dialog it was shown over is gone
    if (g.channel >= 0) close(g.channel);
    g.channel = -1;
    g.child = -1;
    g_died_at = now;
    g.deaths.push_back(now);
    while (!g.deaths.empty() && now - g.deaths.front() > kDeathWindow) g.deaths.pop_front();
    if (g.deaths.size() < kDeathsToGiveUp) return;
    if (!g.protect) {
        std::fputs("sweetsav: the saver failed five times within a minute, so it was stopped\n",
                   stderr);
        end_run(1);
    }
    // A display the holder cannot write a prompt on keeps its lock and tries new drawers.
    if (!g_hooks.own_prompt) return;
    g.fallback = true;
    read_stored_form();
    show_prompt();
}

void handle(Message &m, int64_t now) {
    switch (m.kind) {
    case Kind::Damage:
        for (const auto &b : m.boxes) g_hooks.show(b);
        if (!g.child_framed) {
            g.child_framed = true;
            if (timing() && g_died_at >= 0)
                std::fprintf(stderr, "sweetsav-guard: first frame %lld ms after the death\n",
                             static_cast<long long>(now - g_died_at));
        }
        break;
    case Kind::Check:
        login_check_asked(m, now);
        break;
    case Kind::Pointer:
        g_hooks.pointer_shown(m.code == 1);
        break;
    case Kind::Warp: {
        int x = std::clamp(m.x, 0, g.mem.width - 1), y = std::clamp(m.y, 0, g.mem.height - 1);
        g_hooks.warp(x, y);
        break;
    }
    case Kind::Beep:
        g_hooks.beep();
        break;
    case Kind::Verdict:
        // With the login password, only the holder's own check of it opens the screen.
        if (login_verdict_allowed()) end_run(0);
        break;
    default:
        // Pong: heard.
        break;
    }
}

// The drawer paints a frame, then the holder shows it: the two never need to run at once. On one
// CPU the drawer's message hands that CPU straight to the holder; on two, each frame wakes a
// second, idle CPU, which costs a virtual machine's holder as much again as its own work, and
// keeps another core from sleeping. The CPU is the one the holder runs on, from its allowed set.
void share_one_cpu() {
    static bool done = false;
    if (done) return;
    done = true;
    int cpu = sched_getcpu();
    cpu_set_t allowed;
    if (cpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed))
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

Message screen_of_memory(int dpi) {
    Message m;
    m.kind = Kind::Screen;
    m.fd = g.mem.fd;
    m.width = g.mem.width;
    m.height = g.mem.height;
    m.stride = g.mem.stride;
    m.dpi = dpi;
    return m;
}

bool child_running() { return g.child > 0 && g.channel >= 0; }

void child_send(const Message &m) {
    // A drawer too slow to read loses the message; the holder never waits for it.
    if (g.channel >= 0) lockcore::channel::send(g.channel, m);
}

void child_start(int64_t now) {
    share_one_cpu();  // the drawer inherits it
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
    pid_t holder = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (getppid() != holder) _exit(1);
        if (sv[1] == 3)
            fcntl(3, F_SETFD, 0);
        else if (dup2(sv[1], 3) != 3)
            _exit(1);
        setenv("SWEETSAV_HOLDER_FD", "3", 1);
        unsetenv("SWEETSAV_GUARD_FD");
        unsetenv("SWEETSAV_GUARD_WINDOW");
        execl(g.program.c_str(), g.program.c_str(), "/s", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(sv[1]);
    if (pid < 0) {
        close(sv[0]);
        return;
    }
    g.child = pid;
    g.channel = sv[0];
    g.last_heard = now;
    g.next_ping = now + kPingEvery;
    g.child_framed = false;
    child_send(g_hooks.screen());
    g_hooks.keyboard_send_all();
}

void child_tend(int64_t now) {
    if (g.child <= 0) return;
    if (now - g.last_heard > kSilenceLimit) kill(g.child, SIGKILL);
    if (now >= g.next_ping && g.channel >= 0) {
        Message ping;
        ping.kind = Kind::Ping;
        ping.serial = ++g.ping_serial;
        child_send(ping);
        g.next_ping = now + kPingEvery;
    }
}

void child_read(int64_t now, bool all) {
    // A bounded batch: a drawer that never stops talking does not keep the display's events
    // from being read. A dead one's last words are all heard.
    for (int batch = 0; (all || batch < kReadBatch) && g.channel >= 0; ++batch) {
        Message m;
        Received r = lockcore::channel::receive(g.channel, m);
        if (r == Received::Nothing) return;
        if (r == Received::Closed) {
            // The drawer let go of the channel: it is ending; its exit is reaped.
            close(g.channel);
            g.channel = -1;
            return;
        }
        if (m.fd >= 0) close(m.fd);
        if (r == Received::Bad || lockcore::channel::from_holder(m.kind)) {
            // A drawer that talks nonsense is not trusted.
            if (g.child > 0) kill(g.child, SIGKILL);
            close(g.channel);
            g.channel = -1;
            return;
        }
        // Whatever it says shows it alive: a drawer that talks is not pinged.
        g.last_heard = now;
        g.next_ping = now + kPingEvery;
        handle(m, now);
    }
}

void child_reap(int64_t now) {
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        if (pid != g.child) continue;
        // A drawer ends itself right after its verdict: what it said before it died is heard
        // first. Its number is forgotten first, since once reaped it may belong to another.
        g.child = -1;
        child_read(now, true);
        if (!g.protect && WIFEXITED(status) && WEXITSTATUS(status) == 0) end_run(0);
        child_gone(now);
    }
}

void end_run(int code) {
    // The drawer closes itself after its verdict; it gets a moment, then it is ended.
    if (g.child > 0) {
        pid_t done = 0;
        for (int i = 0; i < 100 && !done; ++i) {
            done = waitpid(g.child, nullptr, WNOHANG);
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done) {
            kill(g.child, SIGKILL);
            waitpid(g.child, nullptr, 0);
        }
        g.child = -1;
    }
    forget_typed();
    login_end();
    g_hooks.release();
    std::exit(code);
}

void end_as_killed(int sig) {
    // Without protection there was nothing to unlock: the run simply ended, as it always has.
    if (!g.protect) std::exit(0);
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}
