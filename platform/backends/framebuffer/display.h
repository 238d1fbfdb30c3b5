// Internal to the framebuffer display: its state and the files that share it (display.cpp the
// windows and their composition, channel.cpp the holder's messages and the wait).
#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lockcore/channel.h"
#include "platform/backends/backend.h"
#include "platform/backends/framebuffer/keyboard.h"

namespace plat::framebuffer {

// The holder's framebuffer, mapped shared, with a cairo surface over it.
class SharedScreen {
  public:
    // Maps the memfd of a Screen message; ok() is false when it is smaller than it says.
    explicit SharedScreen(const lockcore::channel::Message &screen);
    ~SharedScreen();
    SharedScreen(const SharedScreen &) = delete;
    SharedScreen &operator=(const SharedScreen &) = delete;
    bool ok() const { return surface_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t *surface() const { return surface_; }
    // A private copy of what the memory holds now.
    cairo_surface_t *copy() const;

  private:
    void *map_ = nullptr;
    size_t bytes_ = 0;
    int width_ = 0, height_ = 0;
    cairo_surface_t *surface_ = nullptr;
};

struct FbWindow {
    NativeDesc desc;
    bool visible = false;
    cairo_surface_t *surface = nullptr;
};

class FbDisplay final : public Backend {
  public:
    FbDisplay(int fd, std::unique_ptr<SharedScreen> screen, const lockcore::channel::Message &first,
              std::unique_ptr<Keyboard> keyboard);
    ~FbDisplay() override;

    std::string_view name() const override { return "framebuffer"; }
    int screen_width() override { return screen_->width(); }
    int screen_height() override { return screen_->height(); }
    int dpi_y() override { return dpi_; }
    std::vector<Rect> monitors() override;
    NativeId create_window(const NativeDesc &desc) override;
    void destroy_window(NativeId id) override;
    bool decorates(NativeRole) override { return false; }
    void move_window(NativeId id, const Rect &rect) override;
    void set_title(NativeId id, std::string_view title) override;
    void show_window(NativeId id, bool visible) override;
    void focus_window(NativeId id) override { focus_ = id; }
    cairo_surface_t *surface(NativeId id) override;
    void present(NativeId id, const Rect &changed) override;
    bool wait_event(Event &out, std::optional<int64_t> deadline_ms) override;
    void cursor_pos(int &x, int &y) override { x = cx_, y = cy_; }
    void set_cursor_pos(int x, int y) override;
    void set_cursor_hidden(NativeId, bool) override {}
    void beep() override;

    void send_verdict();
    uint32_t start_check(std::string_view entry);
    std::optional<uint8_t> check_result(uint32_t serial);

  private:
    // display.cpp
    void add_damage(Rect r);  // screen coordinates
    void compose(const Rect &box);
    void flush();  // the changed boxes composed and sent, the pointer's shape told
    void follow_pointer();
    // channel.cpp
    bool send(const lockcore::channel::Message &m);
    void read_channel();  // every message waiting, without blocking
    void handle(lockcore::channel::Message &m);
    void new_screen(lockcore::channel::Message &m);
    void take_event(Event &out);

    int fd_;
    bool closed_ = false, told_closed_ = false;
    std::unique_ptr<SharedScreen> screen_;
    cairo_surface_t *frozen_ = nullptr;  // the screen's picture under every window
    int dpi_ = 96;
    std::vector<Rect> monitors_;
    std::unique_ptr<Keyboard> keyboard_;
    std::map<NativeId, FbWindow> windows_;
    std::vector<NativeId> stack_;  // bottom to top
    NativeId next_id_ = 1, focus_ = 0, saver_ = 0;
    std::vector<Rect> damage_;
    std::deque<Event> queue_;
    int cx_ = 0, cy_ = 0;
    int pointer_shown_ = -1;  // what the holder was last told; -1 nothing yet
    uint32_t next_check_ = 0;
    std::map<uint32_t, uint8_t> checks_;
};

// The display in use when it is this kind, else null.
FbDisplay *current();

}  // namespace plat::framebuffer
