// The holder's check of a typed entry against the login password of the user it runs as,
// through PAM (service "sweetsav"), in a child process so that the holder's loop never waits.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string_view>

// A check under way: poll `fd` for reading (it becomes readable, or hangs up, once the answer is
// there), then call login_check_finish. `serial` is the drawing process's, to answer with.
struct LoginCheck {
    pid_t pid = -1;
    int fd = -1;
    uint32_t serial = 0;
};

// Starts checking `entry` (the typed text, UTF-8) for the user running this process. Returns at
// once; false when no check could be started (no child, no pipe), which the caller answers as a
// check that failed. The caller wipes its own copy of the entry; the child wipes its copy.
bool login_check_start(uint32_t serial, std::string_view entry, LoginCheck &out);

// The answer, as the channel's CheckResult codes (lockcore/channel.h): CheckRight, CheckWrong,
// or CheckFailed for anything else (no answer from the child, PAM unable to check). Call it once
// the descriptor is readable; it closes the descriptor and reaps the child.
uint8_t login_check_finish(LoginCheck &check);

// Gives up a check still under way (the run ends, or a newer entry replaces it): kills and reaps
// the child and closes the descriptor. Harmless on a check that is not under way.
void login_check_cancel(LoginCheck &check);
