// The Linux entry: joins the arguments into the command line the saver's entry expects,
// sets up the display, and returns the entry's exit code.
#include <cstdio>
#include <string>

#include "host/skeleton.h"
#include "platform/backends/x11/x11.h"
#include "platform/core/window_internal.h"

int main(int argc, char **argv) {
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += argv[i];
    }
    bool run = !lstrcmpi(cmdline.c_str(), "/s") || !lstrcmpi(cmdline.c_str(), "-s") ||
               !lstrcmpi(cmdline.c_str(), "s");

    std::string error;
    auto display = plat::x11::open(error);
    if (!display) {
        if (run)
            std::fprintf(stderr, "sweetsav: %s; to get a picture without a display, use sweetsav-snapshot\n",
                         error.c_str());
        else
            std::fprintf(stderr, "sweetsav: %s\n", error.c_str());
        return 1;
    }
    plat::set_backend(std::move(display));

    HINSTANCE hPrev = run ? plat::acquire_instance_lock("sweetsav") : 0;
    return WINMAIN(1, hPrev, cmdline.data(), SW_SHOWNORMAL);
}
