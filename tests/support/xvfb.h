// Helpers for tests that need a real X server: a private Xvfb per test, programs run on it, and
// looks at the screen. Every process started is ended by its object; every wait has a bound.
#pragma once
#include <X11/Xlib.h>
#include <cairo.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace sweet_test {

// An Xvfb of its own on a free display (-displayfd), with -noreset, ended with the object.
class Xvfb {
  public:
    explicit Xvfb(int width = 1024, int height = 768, std::vector<std::string> extra_args = {});
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    bool ok() const { return conn_ != nullptr; }
    const std::string &error() const { return error_; }
    const std::string &name() const { return name_; }  // ":N", for DISPLAY
    pid_t pid() const { return pid_; }
    // The test's own connection, for looking at the screen.
    Display *dpy() const { return conn_; }

  private:
    pid_t pid_ = -1;
    std::string name_, error_;
    Display *conn_ = nullptr;
};

// A program started with extra environment variables; killed (with its process group) and
// reaped when the object goes, if it is still running.
class Child {
  public:
    Child(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits for the exit at most `timeout`; the exit code, or -(signal) when a signal ended it,
    // or nullopt when it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    void signal(int sig);
    // What the program wrote to stderr so far (read as it is waited for).
    const std::string &err();

  private:
    void drain();
    pid_t pid_ = -1;
    int err_fd_ = -1;
    std::string err_;
    std::optional<int> status_;
};

// Polls `done` every `step` until it holds or `timeout` has passed.
bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(20));

// Runs a program to its end, at most `timeout`; its exit code, or nullopt when it did not end.
std::optional<int> run(const std::vector<std::string> &argv,
                       const std::map<std::string, std::string> &env,
                       std::chrono::milliseconds timeout, std::string *err = nullptr);

// User + system CPU seconds a process has used so far (/proc/<pid>/stat); 0 when it is gone.
double cpu_seconds(pid_t pid);

// Runs xdotool with `args` on the display; true when it ran and succeeded.
bool xdotool(const std::string &display, std::vector<std::string> args);

// Reads the display number Xvfb writes to its -displayfd descriptor, at most `timeout`: ":N",
// or empty when it never came. Closes the descriptor.
std::string read_display_name(int fd, std::chrono::milliseconds timeout);

// The window's pixels (the root window by default) as a CAIRO_FORMAT_RGB24 surface; caller
// destroys. Null when the window cannot be read.
cairo_surface_t *screenshot(Display *dpy, ::Window w = 0);
uint32_t pixel_at(cairo_surface_t *s, int x, int y);  // 0xRRGGBB

// The composite overlay window of a screen (the default one unless `root` is given) while a
// client holds it, else 0. The root's list of children leaves it out; it lies above them all.
// It is found under the pointer, so not where a compositor lets the pointer through it.
::Window overlay_window(Display *dpy, ::Window root = 0);
// The top-level windows, bottom to top, that are mapped and whose WM_CLASS class is `cls`; when
// none is, those below the top-level windows (a protected saver's, inside the guard's window).
std::vector<::Window> windows_of_class(Display *dpy, const char *cls);
// The mapped windows of that class anywhere below `of`, bottom to top.
std::vector<::Window> windows_of_class_below(Display *dpy, ::Window of, const char *cls);
// Whether `w` is, or lies inside, the topmost of the top-level windows.
bool on_top(Display *dpy, ::Window w);
// The root's mapped children, bottom to top, then those of the composite overlay above them.
std::vector<::Window> mapped_top_levels(Display *dpy);
// A window's title as WM_NAME holds it, empty when it has none.
std::string title_of(Display *dpy, ::Window w);
// The mapped top-level window with this title, or 0.
::Window window_titled(Display *dpy, const std::string &title);
// A window's mapped children, bottom to top (the saver's: the unlock prompt and the notice).
std::vector<::Window> mapped_children(Display *dpy, ::Window of);
// The saver's window once it is on the screen; 0 when the program ended first or 10 s passed.
::Window wait_for_saver(Display *dpy, Child &saver);

// The display's bells, as the server reports them to any client that asks (XKB): counts those
// rung since it was made or last reset. Reading them takes every event queued for `dpy`.
class BellCounter {
  public:
    explicit BellCounter(Display *dpy);
    bool ok() const { return event_ != 0; }  // false when the server has no XKB
    int count();
    void reset();

  private:
    Display *dpy_;
    int event_ = 0;
    int bells_ = 0;
};

// Fills a window (the root by default) with a pattern the tests can recognise: four quarters
// of different colours, so that a copy of the screen can be told from a blank one.
void paint_quarters(Display *dpy, ::Window w, int width, int height);
extern const uint32_t kQuarterColours[4];  // top left, top right, bottom left, bottom right
// How many of a grid of points (every `step` pixels from (2, 2)) of a screen of that size still
// show the quarters; -1 when the screen cannot be read.
double share_of_quarters(Display *dpy, int width, int height, int step);

// Changes the size of the screen as a monitor change would (RandR), within the size the server
// started with. False when the server cannot.
bool set_screen_size(Display *dpy, int width, int height);

// A path in the build tree: $SWEETSAV_BINARY_DIR/relative.
std::string build_path(const std::string &relative);

}  // namespace sweet_test
