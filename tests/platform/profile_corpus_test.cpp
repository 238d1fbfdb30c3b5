// Replays the fuzz target's seed corpus through its property, so the seeds keep passing in the
// ordinary build (the fuzzer itself needs clang and runs from scripts/fuzz.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fuzz/profile_property.h"

namespace {

TEST(ProfileCorpus, EverySeedKeepsTheProperty) {
    const char *source = std::getenv("SWEETSAV_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "SWEETSAV_SOURCE_DIR is not set";
    std::filesystem::path dir = std::filesystem::path(source) / "tests/fuzz/corpus/profile";
    int seeds = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string data = bytes.str();
        EXPECT_EQ(sweet_fuzz::check_profile_input(reinterpret_cast<const uint8_t *>(data.data()),
                                                  data.size()),
                  "")
            << entry.path().filename();
        ++seeds;
    }
    EXPECT_GE(seeds, 5);
}

}  // namespace
