// A headless sway of its own for tests of the saver on Wayland: its runtime folder, its socket
// (an absolute path for WAYLAND_DISPLAY), outputs added, screenshots (grim) and typed keys
// (wtype). Sway refuses root, so a test run as root runs it and its clients as nobody. Every
// process started is ended with the object. Another release's sway runs from a chroot of it
// (scripts/trixie-chroot.sh builds one), entered in a mount namespace of its own; the saver,
// outside, reaches it by the socket's absolute path.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sweet_test {

// A screenshot of the whole layout, 0x00RRGGBB words; outside every output it is what grim
// leaves there.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
    // Writes it as a PNG; false when it could not.
    bool save(const std::string &path) const;
};

class Sway {
  public:
    // config: the lines of sway's configuration file (outputs, backgrounds); chroot: the root
    // of the release to run it from, or empty for this system's sway.
    explicit Sway(const std::string &config, const std::string &chroot = "");
    ~Sway();
    Sway(const Sway &) = delete;
    Sway &operator=(const Sway &) = delete;

    bool ok() const { return pid_ > 0 && error_.empty(); }
    // The compositor's process (for what it costs, in the benchmarks).
    pid_t pid() const { return pid_; }
    const std::string &error() const { return error_; }
    // The compositor's socket, for WAYLAND_DISPLAY.
    std::string socket() const { return host_dir_ + "/wayland-1"; }
    // A command to sway (swaymsg); true when it said success.
    bool command(const std::vector<std::string> &args);
    // A new headless output (its place and size set by the configuration or by command()).
    bool add_output();
    std::optional<Shot> screenshot();
    // Types the text with wtype after 300 ms: the seat has a keyboard only while wtype runs, and
    // keys sent before a client has taken it reach nobody.
    bool type(const std::string &text);
    // wtype with these arguments (text, -k KEY, -s MS to wait, ...).
    bool wtype(const std::vector<std::string> &args);
    // Runs a program to its end, at most 10 s, as the compositor's user; its exit code.
    std::optional<int> run(const std::vector<std::string> &argv) { return client(argv, 10000); }
    // A client that runs until the object goes (or ends itself), its output line-buffered into
    // log (a path outside the runtime folder is fine: the file is opened before the user changes).
    bool start_client(const std::vector<std::string> &argv, const std::string &log);

  private:
    std::optional<int> client(const std::vector<std::string> &argv, int timeout_ms);
    std::vector<std::string> wrap(std::vector<std::string> env,
                                  const std::vector<std::string> &argv) const;
    std::string chroot_;
    std::string inner_dir_;  // the runtime folder as sway sees it
    std::string host_dir_;   // and as the tests see it
    pid_t pid_ = -1;
    std::vector<pid_t> clients_;
    std::string error_;
    int shots_ = 0;
};

}  // namespace sweet_test
