// A PAM module for the login check's tests, to stand for what a real stack can do: crash,
// be unable to check, keep the caller waiting, or ask for the failure delay.
// Options: crash | unavail | wait=FIFO (reads one byte from it first) | delay=USEC; expired.
#include <fcntl.h>
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t *pamh, int, int argc, const char **argv) {
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "crash") == 0) {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);  // a crash here leaves no core file behind
            signal(SIGSEGV, SIG_DFL);
            raise(SIGSEGV);
        }
        if (strcmp(argv[i], "unavail") == 0) return PAM_AUTHINFO_UNAVAIL;
        if (strncmp(argv[i], "wait=", 5) == 0) {
            int fd = open(argv[i] + 5, O_RDONLY);
            char c;
            if (fd >= 0 && read(fd, &c, 1) < 0) c = 0;
            if (fd >= 0) close(fd);
        }
        if (strncmp(argv[i], "delay=", 6) == 0)
            pam_fail_delay(pamh, static_cast<unsigned>(strtoul(argv[i] + 6, nullptr, 10)));
    }
    return PAM_AUTH_ERR;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t *, int, int, const char **) { return PAM_SUCCESS; }

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t *, int, int argc, const char **argv) {
    for (int i = 0; i < argc; ++i)
        if (strcmp(argv[i], "expired") == 0) return PAM_ACCT_EXPIRED;
    return PAM_SUCCESS;
}
}
