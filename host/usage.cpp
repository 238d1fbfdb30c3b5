// What `sweetsav --help` and `sweetsav --version` print, the display option in front of the
// switches, and the usage errors. Every other command line goes to the saver's entry as it stands.
#include "host/usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char szUsage[] =
    "usage: sweetsav [-display NAME] /s | /c | [anything else]\n"
    "The Sweetfall Hearts screen saver for X11.\n"
    "  /s, -s, s     run the saver full-screen until a key, a click or a mouse move ends it\n"
    "  /c, -c, c     show the configuration dialog\n"
    "                anything else, nothing included, also shows the configuration dialog\n"
    "  -display NAME, --display NAME\n"
    "                the X display to use instead of $DISPLAY (in front of the switch)\n"
    "  -h, --help    show this text and exit\n"
    "  --version     show the name and version and exit\n"
    "Switches match in any letter case. The settings live in\n"
    "$XDG_CONFIG_HOME/sweetsav/control.ini (else ~/.config/sweetsav/control.ini).\n";

// lpszProblem is a format with one %s, the word at fault.
static int UsageError(const char *lpszProblem, const char *lpszWord) {
    std::fputs("sweetsav: ", stderr);
    std::fprintf(stderr, lpszProblem, lpszWord);
    std::fputs("\nTry 'sweetsav --help' for more information.\n", stderr);
    return 2;
}

// Only these are the entry's own; a switch of the saver is never one (they have one dash).
static bool IsLongOption(const char *lpszWord) {
    return !std::strcmp(lpszWord, "--help") || !std::strcmp(lpszWord, "--version") ||
           !std::strcmp(lpszWord, "--display") || !std::strncmp(lpszWord, "--display=", 10);
}

int ReadCommandLine(int argc, char **argv, std::string *lpCmdLine) {
    int i = 1;
    // The display comes first, as every X program takes it; later it is part of the line.
    while (i < argc) {
        const char *lpszWord = argv[i];
        const char *lpszName;
        if (!std::strcmp(lpszWord, "-display") || !std::strcmp(lpszWord, "--display")) {
            if (i + 1 >= argc) return UsageError("option '%s' needs a display name", lpszWord);
            lpszName = argv[i + 1];
            i += 2;
        } else if (!std::strncmp(lpszWord, "--display=", 10)) {
            lpszName = lpszWord + 10;
            ++i;
        } else {
            break;
        }
        if (!*lpszName) return UsageError("option '%s' needs a display name", lpszWord);
        setenv("DISPLAY", lpszName, 1);
    }
    if (argc - i == 1) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(szUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("sweetsav (Sweetfall Hearts) %s\n", SWEETSAV_VERSION);
            return 0;
        }
    }
    // A "--" in front ends the options: what follows it is the saver's command line as it is.
    bool fOptions = true;
    if (i < argc && !std::strcmp(argv[i], "--")) {
        fOptions = false;
        ++i;
    }
    lpCmdLine->clear();
    for (int first = i; i < argc; ++i) {
        if (fOptions && !std::strncmp(argv[i], "--", 2) && !IsLongOption(argv[i]))
            return UsageError("unknown option '%s'", argv[i]);
        if (i > first) *lpCmdLine += ' ';
        *lpCmdLine += argv[i];
    }
    return -1;
}
