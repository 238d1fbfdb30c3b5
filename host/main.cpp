// The Linux entry: answers --help and --version, takes the display given in front, joins the
// other arguments into the command line the saver's entry expects, and runs it; the runner
// (host/run.cpp) does the rest.
#include <string>

#include "host/run.h"
#include "host/usage.h"

int main(int argc, char **argv) {
    std::string cmdline;
    int code = ReadCommandLine(argc, argv, &cmdline);
    if (code >= 0) return code;
    RUNOPTIONS ro;
    ro.fEntry = TRUE;
    // Every command line that reaches an X display here opens the configuration dialog: a run
    // goes to the holder of the screen.
    ro.lpszNeedsX = "the configuration dialog";
    return RunSaver(cmdline, ro);
}
