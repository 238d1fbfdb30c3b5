// libFuzzer target for the holder's channel parser: any bytes, with or without a descriptor, are
// parsed without reading past them, and whatever is accepted encodes back to exactly its bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "lockcore/channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte says how many descriptors came with the packet: 0, 1 or 2.
    int fds = data[0] % 3;
    ++data;
    --size;
    // A heap copy of exactly the input, so that a read past its end is reported.
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(copy.get(), data, size);
    lockcore::channel::Message m;
    if (!lockcore::channel::parse(std::span<const uint8_t>(copy.get(), size), fds, m)) return 0;
    if (fds != (lockcore::channel::carries_fd(m.kind) ? 1 : 0)) {
        std::fprintf(stderr, "accepted a message with the wrong number of descriptors\n");
        std::abort();
    }
    std::vector<uint8_t> again;
    if (!lockcore::channel::encode(m, again) || again.size() != size ||
        std::memcmp(again.data(), data, size) != 0) {
        std::fprintf(stderr, "an accepted message does not encode back to its bytes\n");
        std::abort();
    }
    return 0;
}
