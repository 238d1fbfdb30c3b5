// The warning sound, and a process whose memory (a typed password, a stored form) stays out of
// core files and out of reach of the user's other processes.
#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/core/core_internal.h"

void MessageBeep(UINT) { plat::backend().beep(); }

void KeepMemoryPrivate(void) {
    // Not dumpable: no core file, and no ptrace or /proc/PID/mem from processes of the same user.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // And no core file, also should something make the process dumpable again (an exec).
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}
