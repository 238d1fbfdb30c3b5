// A live client behind the saver: a window of its own process that counts the keys it gets and,
// once told, changes colour all the time, so that a leak of input or of pixels shows.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include <X11/Xlib.h>

namespace sweet_test {

// Its square: at (40, 40), 160 x 160, in kLiveClientStill until it is told to cycle, then
// through kLiveClientColours, odd values that no heart and no fake drawer is painted in.
constexpr int kLiveClientX = 40, kLiveClientY = 40, kLiveClientSize = 160;
constexpr uint32_t kLiveClientStill = 0x123456;
constexpr uint32_t kLiveClientColours[] = {0x13F7A1, 0xA113F7, 0xF7A113,
                                           0x21D0D0, 0xD02190, 0x9021D0};

struct LiveClientOptions {
    bool override_redirect = false;  // placed by no window manager
    int period_ms = 100;             // between two colours
};

// Whether any pixel of the client's square on the screen shows one of its live colours; nullopt
// when the screen cannot be read.
std::optional<bool> live_client_shows(Display *dpy);

// The client, started on `display` with the object and killed with it.
class LiveClient {
  public:
    explicit LiveClient(const std::string &display, LiveClientOptions options = {});
    ~LiveClient();
    LiveClient(const LiveClient &) = delete;
    LiveClient &operator=(const LiveClient &) = delete;

    // Whether its window is up and focused, within 10 s.
    bool ready();
    void start_cycling();
    // The keys it has got so far.
    int keys();

  private:
    void read_pipe();
    pid_t pid_ = -1;
    int fd_ = -1;
    bool ready_ = false;
    int keys_ = 0;
};

}  // namespace sweet_test
