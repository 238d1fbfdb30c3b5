// The Linux entry: answers --help and --version, joins the other arguments into the command line
// the saver's entry expects, and runs it; the runner (host/run.cpp) does the rest.
#include <string>

#include "host/run.h"
#include "host/usage.h"

int main(int argc, char **argv) {
    if (AnswerUsage(argc, argv)) return 0;
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += argv[i];
    }
    RUNOPTIONS ro;
    ro.fEntry = TRUE;
    return RunSaver(cmdline, ro);
}
