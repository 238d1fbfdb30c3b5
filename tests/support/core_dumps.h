// Whether a process may leave a core file: for tests, run in a child process, that the program
// keeps its memory out of core files while it holds a password.
#pragma once
#include <sys/prctl.h>
#include <sys/resource.h>

namespace sweet_test {

// Makes the process dumpable, with core files allowed as large as its hard limit lets them
// (none when an earlier test of this process has lowered that limit to 0 for good). False when
// the process cannot be made dumpable.
inline bool allow_core_dumps() {
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
    return prctl(PR_GET_DUMPABLE) == 1;
}

// Not dumpable, and no core file, not even after raising the soft limit.
inline bool core_dumps_off() {
    rlimit core{1, 1};
    getrlimit(RLIMIT_CORE, &core);
    return prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 && core.rlim_max == 0;
}

}  // namespace sweet_test
