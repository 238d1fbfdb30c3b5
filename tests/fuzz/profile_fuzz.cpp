// libFuzzer target for the INI parser and editor: any text parses, a written value reads back,
// and nothing else in the file changes. All in memory.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/profile_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    std::string broken = sweet_fuzz::check_profile_input(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "profile property broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
