// Compiled into every test program: where the sources and the build are, for tests and for the
// programs they start, unless the environment already says. CTest passes no environment of ours.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("SWEETSAV_SOURCE_DIR", SWEETSAV_TEST_SOURCE_DIR, 0);
        setenv("SWEETSAV_BINARY_DIR", SWEETSAV_TEST_BINARY_DIR, 0);
        setenv("SWEETSAV_CMAKE", SWEETSAV_TEST_CMAKE, 0);
    }
};
const TestEnvironment environment;

}  // namespace
