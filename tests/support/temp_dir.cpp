// The per-test private folder: made with mkdtemp, removed with everything in it.
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>

namespace sweet_test {

TempDir::TempDir() {
    char tmpl[] = "/tmp/sweetsav-e2e-XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace sweet_test
