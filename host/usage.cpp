// What `sweetsav --help` and `sweetsav --version` print: the switches of the saver, and its
// name and version. Every other command line goes to the saver's entry as it stands.
#include "host/usage.h"

#include <cstdio>
#include <cstring>

static const char szUsage[] =
    "usage: sweetsav /s | /c | [anything else]\n"
    "The Sweetfall Hearts screen saver for X11.\n"
    "  /s, -s, s     run the saver full-screen until a key, a click or a mouse move ends it\n"
    "  /c, -c, c     show the configuration dialog\n"
    "                anything else, nothing included, also shows the configuration dialog\n"
    "  -h, --help    show this text and exit\n"
    "  --version     show the name and version and exit\n"
    "Switches match in any letter case. The settings live in\n"
    "$XDG_CONFIG_HOME/sweetsav/control.ini (else ~/.config/sweetsav/control.ini).\n";

int AnswerUsage(int argc, char **argv) {
    if (argc != 2) return 0;
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(szUsage, stdout);
        return 1;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("sweetsav (Sweetfall Hearts) %s\n", SWEETSAV_VERSION);
        return 1;
    }
    return 0;
}
