// A fresh, private configuration folder per test: XDG_CONFIG_HOME points into a new temporary
// folder while the test runs; afterwards the variable is restored and the folder removed.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace sweet_test {

class TempConfig {
  public:
    TempConfig();
    ~TempConfig();
    TempConfig(const TempConfig &) = delete;
    TempConfig &operator=(const TempConfig &) = delete;

    // What XDG_CONFIG_HOME is set to.
    const std::string &home() const { return home_; }
    // Where bare profile names such as "control.ini" are placed: home()/sweetsav.
    std::string folder() const { return home_ + "/sweetsav"; }
    std::string path(const std::string &name = "control.ini") const {
        return folder() + "/" + name;
    }

    // Writes the bytes as the named file, making the folder (mode 0700) when it is missing.
    void write(const std::string &bytes, const std::string &name = "control.ini") const;
    // The file's bytes, or nullopt when it cannot be read.
    std::optional<std::string> read(const std::string &name = "control.ini") const;

    // The temporary folder that home() lies in.
    const std::string &root() const { return root_; }

  private:
    std::string root_;  // the temporary folder; home_ lies inside it
    std::string home_;
    std::optional<std::string> saved_xdg_;
};

// Runs fn in a child process as an ordinary user, so that file permissions apply to it:
// when the tests run as root, the child takes uid and gid 65534 and the temporary folder is
// handed to that user first. Returns fn's result (0..254), or -1 when the child failed, crashed
// or took longer than 30 seconds (it is then killed).
int run_unprivileged(const TempConfig &config, const std::function<int()> &fn);

// A GoogleTest fixture that gives every test its own TempConfig.
class TempConfigTest : public ::testing::Test {
  protected:
    TempConfig config;
};

}  // namespace sweet_test
