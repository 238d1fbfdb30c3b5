// Every run of the saver is handed to the holder of the screen (sweetsav-guard), which runs this
// program again as its drawing process; these are the checks before, and the hand-over.
#include "host/guard_handover.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/runtime.h"
#include "platform/profile/profile.h"
#include "settings/settings.h"

BOOL ProtectionOn(void) {
    hMainInstance = 1;
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    GetIniEntries();
    return GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile) != 0;
}

// The holder lies beside this program in the build tree, and in the helpers' folder once
// installed. It keeps the instance lock, whose descriptor it is told, and is told whether the
// run is protected, as the entry reads the settings.
int RunHolder(BOOL fProtected) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string guard;
    if (n > 0) {
        self[n] = 0;
        std::string dir(self, std::string(self).rfind('/') + 1);
        guard = dir + "sweetsav-guard";
        if (access(guard.c_str(), X_OK) != 0) guard = dir + SWEETSAV_GUARD_FROM_BIN;
    }
    int lock = plat::instance_lock_fd();
    if (lock >= 0) fcntl(lock, F_SETFD, 0);
    std::string ini = plat::profile::resolve_path(szIniFile);
    std::string lock_text = std::to_string(lock);
    const char *protected_text = fProtected ? "1" : "0";
    if (!guard.empty() && n > 0)
        execl(guard.c_str(), guard.c_str(), self, ini.c_str(), lock_text.c_str(), protected_text,
              static_cast<char *>(nullptr));
    const char *name = guard.empty() ? "sweetsav-guard" : guard.c_str();
    if (!fProtected) {
        std::fprintf(stderr, "sweetsav: the saver cannot run: %s cannot be started\n", name);
        return 1;
    }
    std::fprintf(stderr,
                 "sweetsav: password protection is on, but the screen could not be locked (%s "
                 "cannot be started)\n",
                 name);
    return EXIT_NOLOCK;
}
