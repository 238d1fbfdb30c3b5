// libFuzzer target for the guard's channel parser: any bytes are parsed without reading past
// them, and whatever is accepted encodes back to exactly the bytes it came from.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "guard/channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A heap copy of exactly the input, so that a read past its end is reported.
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(copy.get(), data, size);
    guard_channel::Message m;
    if (!guard_channel::parse(copy.get(), size, m)) return 0;
    if (size != guard_channel::kSize) {
        std::fprintf(stderr, "accepted a message of %zu bytes\n", size);
        std::abort();
    }
    uint8_t again[guard_channel::kSize];
    guard_channel::encode(m, again);
    if (std::memcmp(again, data, size) != 0) {
        std::fprintf(stderr, "an accepted message does not encode back to its bytes\n");
        std::abort();
    }
    guard_channel::Message twice;
    if (!guard_channel::parse(again, sizeof again, twice) || twice.kind != m.kind ||
        twice.code != m.code || twice.down != m.down || twice.state != m.state || twice.x != m.x ||
        twice.y != m.y || twice.serial != m.serial) {
        std::fprintf(stderr, "a message does not survive its own encoding\n");
        std::abort();
    }
    return 0;
}
