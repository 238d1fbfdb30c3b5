// A private folder for one test (runtime folder, configuration), removed with everything in it
// when the object goes; it needs no X server.
#pragma once
#include <string>

namespace sweet_test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace sweet_test
