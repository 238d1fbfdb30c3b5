// Build helper: writes the program's icon 100 as a PNG for the desktop's icon theme, so the menu
// shows the very picture that the program's windows carry.
#include <cstdio>
#include <string>

#include "platform/resource/resource.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    if (!plat::resource::write_icon_png(100, argv[1])) {
        std::fprintf(stderr, "%s: cannot write icon 100 to %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
