// The holder of the screen as the tests play it: the holder's end of a channel, a framebuffer in
// a memfd painted one colour, keymaps made by xkbcommon from names, and the messages that came.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lockcore/channel.h"

namespace sweet_test {

class FakeHolder {
  public:
    FakeHolder();  // the socketpair; ok() tells whether it was made
    ~FakeHolder();
    FakeHolder(const FakeHolder &) = delete;
    FakeHolder &operator=(const FakeHolder &) = delete;

    bool ok() const { return holder_ >= 0 && drawer_ >= 0; }
    // A new channel, as a new holder would start: everything of the old one closed.
    void reopen();
    // The drawing process's end, given away: whoever takes it closes it.
    int take_drawer_end();

    // A new framebuffer (stride in bytes, 0: width * 4) painted 0xRRGGBB, sent as a Screen with
    // the pointer at (px, py) and the monitors given. The old one stays mapped until the next.
    bool send_screen(int width, int height, uint32_t rgb, int stride = 0, int px = 0, int py = 0,
                     std::vector<lockcore::channel::Box> monitors = {}, int dpi = 96);
    // The keymap of an XKB layout (with its variant and options) as XKB text, sent as a Keymap;
    // the masks of its modifiers by name are known from then on.
    bool send_keymap(const std::string &layout, const std::string &variant = "",
                     const std::string &options = "");
    uint32_t mask(const char *modifier) const;  // 0 before a keymap or for an unknown name
    bool send(const lockcore::channel::Message &m);
    bool send_modifiers(uint32_t depressed, uint32_t locked = 0);
    bool send_key(uint32_t keycode, bool down);

    // The messages that came, without waiting; all within `wait_ms` of the first poll.
    std::vector<lockcore::channel::Message> take(int wait_ms = 0);
    // Waits at most `wait_ms` for a message of this kind, keeping the others in `seen`.
    std::optional<lockcore::channel::Message> wait_for(lockcore::channel::Kind kind, int wait_ms);
    std::vector<lockcore::channel::Message> seen;
    bool closed() const { return closed_; }
    void close_channel();

    // The framebuffer now: its pixel at (x, y) as 0xRRGGBB, and its size.
    uint32_t pixel(int x, int y) const;
    void set_pixel(int x, int y, uint32_t rgb);
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    void release();
    int holder_ = -1, drawer_ = -1;
    bool closed_ = false;
    uint32_t *map_ = nullptr;
    size_t bytes_ = 0;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<std::pair<std::string, uint32_t>> masks_;
};

}  // namespace sweet_test
