// The random generator's contract written out again, so that tests can predict draws and pick
// seeds without asking the program: state = state * 214013 + 2531011, a draw is bits 16 to 30.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace sweet_test {

struct ReferenceRandom {
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    // The state after n draws.
    uint32_t after(int n) const {
        ReferenceRandom r{state};
        for (int i = 0; i < n; ++i) r.next();
        return r.state;
    }
};

// The first seed from `from` on whose draws satisfy the predicate (given a fresh generator).
inline std::optional<uint32_t> find_seed(const std::function<bool(ReferenceRandom &)> &wanted,
                                         uint32_t from = 0, uint32_t tries = 50'000'000) {
    for (uint32_t s = from; s - from < tries; ++s) {
        ReferenceRandom r{s};
        if (wanted(r)) return s;
    }
    return std::nullopt;
}

}  // namespace sweet_test
