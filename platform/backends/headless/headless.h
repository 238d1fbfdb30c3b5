// The headless display: an in-memory screen, injected input, PNG output, and the virtual clock.
// Every behaviour of the program is tested on it, and the snapshot tool renders with it.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/backends/backend.h"

namespace plat::headless {

struct Options {
    int width = 1024, height = 768;
    uint32_t background_rgb = 0x008080;  // 0xRRGGBB, used when no PNG is given
    std::string background_png;          // the screen image under the saver
    int dpi = 96;
    std::vector<Rect> monitors;  // empty: one monitor covering the screen
    bool virtual_clock = true;
};

struct NativeInfo {
    NativeDesc desc;
    bool visible = false;
    bool cursor_hidden = false;
    cairo_surface_t *surface = nullptr;
};

class Display final : public Backend {
  public:
    explicit Display(const Options &o);
    ~Display() override;
    bool ok() const { return screen_ != nullptr; }

    std::string_view name() const override { return "headless"; }
    int screen_width() override { return opts_.width; }
    int screen_height() override { return opts_.height; }
    int dpi_y() override { return opts_.dpi; }
    std::vector<Rect> monitors() override {
        return opts_.monitors.empty() ? Backend::monitors() : opts_.monitors;
    }
    NativeId create_window(const NativeDesc &desc) override;
    void destroy_window(NativeId id) override;
    bool decorates(NativeRole) override { return false; }
    void move_window(NativeId id, const Rect &rect) override;
    void set_title(NativeId id, std::string_view title) override;
    void show_window(NativeId id, bool visible) override;
    void focus_window(NativeId id) override { focused_ = id; }
    cairo_surface_t *surface(NativeId id) override;
    void present(NativeId id, const Rect &changed) override;
    bool wait_event(Event &out, std::optional<int64_t> deadline_ms) override;
    void cursor_pos(int &x, int &y) override { x = cx_, y = cy_; }
    void set_cursor_pos(int x, int y) override;
    void set_cursor_hidden(NativeId id, bool hidden) override;
    void beep() override { ++beeps_; }

    // Input, delivered in order; inject_at holds an event until the clock reaches `at_ms`.
    void inject(const Event &ev) { inject_at(0, ev); }
    void inject_at(int64_t at_ms, const Event &ev);
    // Runs `action` when the clock reaches `at_ms`, between two messages, as input would arrive.
    void call_at(int64_t at_ms, std::function<void()> action);
    void key(uint16_t vk, uint8_t ch = 0, bool alt = false, bool shift = false);  // down and up
    void key_down(uint16_t vk, uint8_t ch = 0, bool alt = false, bool shift = false);
    void key_up(uint16_t vk, bool alt = false);
    void type(std::string_view text);  // each character as its key, down and up
    // A key that types a character code page 1252 cannot hold (a Cyrillic letter, say).
    void key_outside_1252(uint16_t vk = 0xFF);
    void move_mouse(int x, int y);
    void click(int x, int y, MouseButton b = MouseButton::Left);
    void close_request(NativeId id);
    size_t pending() const { return queue_.size(); }

    // Called when the program waits with nothing pending and no timer to wait for; it returns
    // false when it has nothing more to do, which ends the test with a message instead of a hang.
    // The wait goes on right after the hook, so a step that posts messages should do its work
    // through call_at(now_ms(), ...), which runs between two messages.
    void set_idle(std::function<bool()> idle) { idle_ = std::move(idle); }

    // What the display shows: the screen image with the visible windows on it, bottom to top.
    cairo_surface_t *screen_image() { return screen_; }
    cairo_surface_t *composite();  // caller destroys
    bool save_png(const std::string &path);
    const std::map<NativeId, NativeInfo> &windows() const { return natives_; }
    NativeId focused() const { return focused_; }

    // How often the warning sound was given.
    int beeps() const { return beeps_; }

    // What present() was told: for tests of what a tick sends to the display.
    size_t presents() const { return presents_; }
    int64_t presented_pixels() const { return presented_pixels_; }
    Rect last_present() const { return last_present_; }
    // While set, every presented rectangle is also appended here (a benchmark replays them).
    void log_presents(std::vector<Rect> *log) { present_log_ = log; }

  private:
    std::vector<Rect> *present_log_ = nullptr;
    int beeps_ = 0;
    size_t presents_ = 0;
    int64_t presented_pixels_ = 0;
    Rect last_present_;
    struct Pending {
        int64_t at;
        uint64_t seq;
        Event ev;
        std::function<void()> action;
    };
    void enqueue(Pending p);
    Options opts_;
    cairo_surface_t *screen_ = nullptr;
    std::map<NativeId, NativeInfo> natives_;
    std::vector<NativeId> stack_;  // bottom to top
    NativeId next_id_ = 1, focused_ = 0;
    std::vector<Pending> queue_;
    uint64_t seq_ = 0;
    int cx_ = 0, cy_ = 0;
    std::function<bool()> idle_;
};

// Makes a headless display the backend in use (and the clock virtual unless told otherwise).
// Returns null, with a message in `error`, when the background image cannot be read.
Display *install(const Options &o, std::string *error = nullptr);
Display *current();

}  // namespace plat::headless
