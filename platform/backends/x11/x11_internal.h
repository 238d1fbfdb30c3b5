// Internal to the X11 backend: the connection, the native windows and their framebuffers.
// The files of this folder share it; nothing outside includes it.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <bitset>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/backends/x11/x11.h"

namespace plat::x11 {

class InputMethod;

// X errors inside a trap are kept (the first one) instead of ending the program; sync() waits
// for the server to answer everything sent so far and returns that error code, 0 for none.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display *dpy);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;
    int sync();

  private:
    Display *dpy_;
    ErrorTrap *outer_;
};

// How the pixels of a TrueColor visual are laid out.
struct PixelFormat {
    Visual *visual = nullptr;
    int depth = 0;
    unsigned long red = 0, green = 0, blue = 0;  // channel masks
    // The framebuffer's 32-bit 0x00RRGGBB words are the server's pixels as they stand.
    bool native_layout() const { return red == 0xFF0000 && green == 0xFF00 && blue == 0xFF; }
};
bool pixel_format_of(Visual *visual, int depth, PixelFormat &out);

// Makes a private segment of shared memory of `bytes`, maps it and has the server attach it,
// marked for removal once both sides let go. False, with nothing kept, when a step fails.
bool attach_segment(Display *dpy, XShmSegmentInfo &seg, std::size_t bytes, bool read_only);

// A segment of shared memory that small rectangles are copied into and sent from, with no wait
// for the server: it is used from its start again only after a round trip. ok() is false when
// the server cannot map it (a remote display); put() is false when the rectangle is not sent.
// Some ten hearts' worth: a smaller segment stays in the caches better between ticks, and the
// round trip every tenth tick costs less than that gains.
class ShmStage {
  public:
    static constexpr std::size_t kBytes = 128 * 1024;
    ShmStage(Display *dpy, const PixelFormat &fmt);
    ~ShmStage();
    ShmStage(const ShmStage &) = delete;
    ShmStage &operator=(const ShmStage &) = delete;
    bool ok() const { return ok_; }
    // Sends the rectangle of `src` (32-bit pixels, `stride` bytes a row) to the same place of d.
    bool put(Drawable d, GC gc, const unsigned char *src, int stride, const Rect &r);
    // Too full for another rectangle as large as the last: a round trip sent along with this
    // present saves one of its own before the next.
    bool wants_round_trip() const { return used_ + last_ > kBytes; }
    // The server has answered a request sent after everything in the segment, so has read it all.
    void server_caught_up() { used_ = 0; }

  private:
    Display *dpy_;
    XShmSegmentInfo seg_{};
    XImage *image_ = nullptr;
    bool ok_ = false;
    std::size_t used_ = 0, last_ = 0;
};

// A window's pixels on the client side: a cairo RGB24 surface, the truth for all drawing.
// Where the server can map the same memory (MIT-SHM), the surface lies in it.
class Framebuffer {
  public:
    Framebuffer(Display *dpy, const PixelFormat &fmt, int w, int h, bool try_shm);
    ~Framebuffer();
    Framebuffer(const Framebuffer &) = delete;
    Framebuffer &operator=(const Framebuffer &) = delete;
    bool ok() const { return surface_ != nullptr; }
    int width() const { return w_; }
    int height() const { return h_; }
    bool shm() const { return shm_; }
    cairo_surface_t *surface() const { return surface_; }
    // Whether the rectangles of one present, together, are cheaper sent straight from the
    // framebuffer's shared memory than copied one by one into the segment for small presents.
    bool worth_memory(std::span<const Rect> rects) const;
    // Sends a rectangle (clipped to the pixels) to the drawable at the same place: straight from
    // the framebuffer's shared memory if asked and possible, with no wait; else a copy through a
    // segment of its own, or the socket where the server cannot map memory.
    void put(Drawable d, GC gc, Rect r, bool through_memory, Stats &stats);
    // Reads the drawable's pixels from (sx, sy) into the framebuffer at (0, 0), as far as both
    // reach. False when the server cannot give them; what was not read is left as it was.
    bool read_from(Drawable d, int sx, int sy, int w, int h);
    // Takes another framebuffer's pixels where they fit.
    void copy_from(const Framebuffer &other);
    // For the segment of small presents: see ShmStage.
    bool wants_round_trip() const { return stage_ && stage_->wants_round_trip(); }
    void server_caught_up() {
        if (stage_) stage_->server_caught_up();
    }

  private:
    Rect clip(Rect r) const;  // to the pixels; empty when outside
    void put_converted(Drawable d, GC gc, const Rect &r, Stats &stats);
    Display *dpy_;
    PixelFormat fmt_;
    int w_, h_;
    bool shm_ = false;
    XShmSegmentInfo seg_{};
    XImage *image_ = nullptr;  // over the surface's memory, when the layouts agree
    cairo_surface_t *surface_ = nullptr;
    std::unique_ptr<ShmStage> stage_;  // made on the first small present through memory
};

struct NativeWin {
    NativeId id = 0;
    ::Window xid = 0;
    NativeRole role = NativeRole::Dialog;
    Rect rect;             // where the program believes the pixels are, screen coordinates
    bool adopted = false;  // another program's window: drawn into, never changed
    bool mapped = false;   // we asked for it to be shown
    std::unique_ptr<Framebuffer> fb;
    GC gc = nullptr;
    std::vector<Rect> damage;  // sent at the next wait for input
    int cursor = -1;           // -1 not set yet, 0 shown (the arrow), 1 hidden, 2 the I-beam
};

class X11Backend final : public Backend {
  public:
    X11Backend(Display *dpy, ::Window adopt);
    ~X11Backend() override;
    bool init(std::string &error);

    std::string_view name() const override { return "x11"; }
    int screen_width() override;
    int screen_height() override;
    std::vector<Rect> monitors() override;
    int dpi_y() override { return dpi_; }
    NativeId create_window(const NativeDesc &desc) override;
    void destroy_window(NativeId id) override;
    bool decorates(NativeRole role) override;
    void move_window(NativeId id, const Rect &rect) override;
    void set_title(NativeId id, std::string_view title) override;
    void show_window(NativeId id, bool visible) override;
    void focus_window(NativeId id) override;
    cairo_surface_t *surface(NativeId id) override;
    void present(NativeId id, const Rect &changed) override;
    bool wait_event(Event &out, std::optional<int64_t> deadline_ms) override;
    void cursor_pos(int &x, int &y) override;
    void set_cursor_pos(int x, int y) override;
    void set_cursor_hidden(NativeId id, bool hidden) override;
    void set_cursor_shape(NativeId id, PointerShape shape) override;
    void beep() override;

    Display *display() const { return dpy_; }
    ::Window root() const { return root_; }
    std::optional<PresentStats> present_stats() override { return stats_; }

  private:
    // windows.cpp
    NativeWin *find(NativeId id);
    NativeWin *find_xid(::Window xid);
    std::unique_ptr<Framebuffer> make_framebuffer(int w, int h);
    NativeId create_dialog(const NativeDesc &desc);
    void set_wm_properties(NativeWin &w, const NativeDesc &desc);
    NativeId adopt_created(std::unique_ptr<NativeWin> win, const NativeDesc &desc, Rect rect);
    void add_damage(NativeWin &w, Rect r);
    void flush_damage();
    void server_caught_up();  // every small present sent so far has been read
    // saver.cpp
    NativeId adopt_saver();
    void start_on_screenshot(NativeWin &w, ::Window holder);
    // events.cpp
    void translate(XEvent &ev);
    void translate_key(XKeyEvent &ev, bool down, bool filtered = false);
    void push(const Event &e) { queue_.push_back(e); }
    void push_pointer(Event e, ::Window xw, int x, int y, int x_root, int y_root, unsigned state);
    bool read_signal();
    struct Ready {
        bool x = false;       // the X socket holds something
        bool signal = false;  // so does the signal pipe
    };
    Ready poll_ready(int timeout_ms);
    void read_events(bool socket_readable);
    void flush_requests();

    Display *dpy_;
    int screen_ = 0;
    ::Window root_ = 0;
    ::Window adopt_ = 0;  // the foreign window to draw into, adopting mode only
    PixelFormat fmt_;
    Colormap cmap_ = 0;
    bool own_cmap_ = false;
    bool shm_ = false;
    int dpi_ = 96;
    int root_w_ = 0, root_h_ = 0;
    int adopt_w_ = 0, adopt_h_ = 0;
    int randr_event_ = -1;
    Cursor invisible_ = 0, arrow_ = 0, ibeam_ = 0;
    std::map<NativeId, std::unique_ptr<NativeWin>> wins_;
    NativeId saver_ = 0, focus_ = 0;
    std::deque<Event> queue_;
    unsigned long flushed_request_ = 0;
    std::bitset<256> keys_down_;
    std::unique_ptr<InputMethod> im_;  // input_method.cpp; null while adopting a window
    Stats stats_;

    struct Atoms {
        Atom wm_protocols, wm_delete_window, net_wm_name, utf8_string, net_wm_icon, net_wm_pid,
            net_wm_window_type, net_wm_window_type_dialog, net_supporting_wm_check, wm_s0,
            screenshot, net_wm_state, net_wm_state_modal;
    } atom_{};
};

// The window whose errors mean that it is gone (the adopted one), and whether it went.
void watch_window_errors(::Window xid);
bool watched_window_failed();

// The write end of the pipe that turns a signal into an event; -1 before open().
int signal_pipe_read_end();

}  // namespace plat::x11
