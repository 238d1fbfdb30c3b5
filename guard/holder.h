// Internal to the holder: the state of the one holder process and the steps its files share.
// The holder alone talks to the X server during a run; the drawing process draws into memory.
#pragma once
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lockcore/channel.h"

// The covering window of one X screen. The default screen's shows the frames; the others black.
struct Cover {
    int screen = 0;
    ::Window root = 0;
    ::Window win = 0;
    ::Window overlay = 0;  // the composite overlay it lies in, or 0 on the root's stack
    int width = 0, height = 0;
    bool composited = false;  // a compositing manager owns this screen's selection
    Atom cm_atom = 0;         // _NET_WM_CM_S<screen>
};

// The pixels the drawing process draws and the holder shows: a memfd of 0x00RRGGBB words.
struct FrameMemory {
    int fd = -1;
    uint32_t *pixels = nullptr;
    size_t bytes = 0;
    int width = 0, height = 0, stride = 0;
    uint32_t seg = 0;  // the server's id of it when attached (MIT-SHM by descriptor), else 0
};

struct Holder {
    Display *dpy = nullptr;
    xcb_connection_t *xcb = nullptr;
    int screen = 0;
    ::Window root = 0;
    Visual *visual = nullptr;
    int depth = 0;
    bool native = false;  // the visual's pixels are 0x00RRGGBB in 32 bits, in our byte order
    bool shm_fd = false;  // the server attaches memory by descriptor
    GC gc = nullptr;
    FrameMemory mem;
    std::vector<Cover> covers;  // [0] is the default screen's
    int shape_event = -1, fixes_event = -1, randr_event = -1, xkb_event = -1;
    bool have_composite = false;

    Cursor invisible = 0, arrow = 0, grab_cursor = 0;
    bool grabbed = false;
    int64_t next_regrab = 0;
    bool raise_due = false;    // something mapped or restacked next to a cover
    bool screen_due = false;   // RandR said the screen or its monitors changed
    bool keymap_due = false;   // XKB said the keyboard's map changed
    bool repaint_due = false;  // the visible cover was exposed or made anew
    int dpi = 96;

    // The keyboard's map for the drawing process, and the modifiers it was last told.
    int keymap_fd = -1;
    uint32_t keymap_size = 0;
    bool mods_sent = false;
    uint32_t mods_depressed = 0, mods_group = 0;

    std::string program, ini;  // the drawing program, the settings file with the stored form
    bool protect = true;       // the run ends only on the right password
    pid_t child = -1;
    int channel = -1;
    int64_t last_heard = 0, next_ping = 0;
    uint32_t ping_serial = 0;
    bool child_framed = false;
    std::deque<int64_t> deaths;  // when the recent drawing processes died
    bool fallback = false;       // the holder's own prompt has taken over for good

    // The holder's own prompt.
    XFontStruct *font = nullptr;
    std::string stored;  // the stored form in force: the last one read successfully
    char typed[21] = {};
    int typed_len = 0;
    int failures = 0;
    int64_t wait_until = 0;  // no attempt before this, after wrong passwords
    bool wrong_shown = false;
};

extern Holder g;

int64_t now_ms();

// x11/frame.cpp: the shared memory and its way to the screen
bool frame_make(int width, int height);  // a new memory of that size, the old picture kept
void frame_capture();                    // the screen as it stands, into the memory
void frame_show(const lockcore::channel::Box &b);  // a box of the memory to the visible cover
void frame_show_all();

// x11/cover.cpp
bool covers_make(std::string &error);
void cover_renew(size_t i);  // a fresh cover for screen i, in the place its compositor wants
void covers_resize(size_t i, int width, int height);
void covers_raise();
void covers_release();
void handle_structure(const XEvent &ev);
::Window visible_cover();

// x11/compositor.cpp
void compositor_watch(Cover &c);
bool compositor_present(const Cover &c);
void handle_compositor(const XEvent &ev);

// x11/grabs.cpp
bool grabs_take(int64_t give_up_ms);
void grabs_keep(int64_t now);
void grabs_release();
void pointer_shown(bool shown);

// x11/keyboard.cpp
bool keyboard_setup();
void keyboard_update();               // the map again, after XKB said it changed
void send_modifiers(unsigned state);  // before a key, when they differ from the last sent
void send_current_modifiers();
void keyboard_send_all();  // the map and the modifiers, to a fresh drawing process
void handle_keyboard_event(const XEvent &ev);

// x11/monitors.cpp
void monitors_setup();
lockcore::channel::Message screen_message();  // the current memory, monitors, pointer, dpi
void handle_screen_event(XEvent &ev);  // RandR's events: the change is handled once per batch
void handle_screen_change();

// x11/input.cpp
void handle_input(XEvent &ev);

// What the drawing process's messages and the end of a run ask of the display the holder is on:
// the X11 one's (x11/hooks.cpp) unless the Wayland holder put its own in.
struct DisplayHooks {
    void (*show)(const lockcore::channel::Box &b);  // a box of the frame memory, to the screen
    void (*pointer_shown)(bool shown);              // the arrow over a dialog, or none
    void (*warp)(int x, int y);                     // the pointer there (x, y within the memory)
    void (*beep)();
    lockcore::channel::Message (*screen)();  // the Screen message for a fresh drawing process
    void (*keyboard_send_all)();             // its keymap and modifiers
    void (*release)();                       // the screen given back, the display closed
    bool own_prompt;  // after five deaths the holder can ask for the password itself
};
extern DisplayHooks g_hooks;

// wayland/display.cpp: the whole run on a Wayland compositor, from the start of main's loop on.
// -1 when no compositor answered and an unprotected run may go on under X instead.
int wayland_run(int signal_fd, volatile sig_atomic_t &ending_signal);

// child.cpp
void child_start(int64_t now);
void child_tend(int64_t now);  // pings, silence
void child_reap(int64_t now);
void child_read(int64_t now, bool all = false);
void child_send(const lockcore::channel::Message &m);
bool child_running();
// A Screen message of the frame memory, its descriptor with it, for the monitors to be added to.
lockcore::channel::Message screen_of_memory(int dpi);
[[noreturn]] void end_run(int code);  // uncover and exit; the drawer is ended first
// After an ending signal, once uncovered: a protected run dies by that signal, so that whoever
// started it sees it killed and not unlocked; an unprotected one exits with 0.
[[noreturn]] void end_as_killed(int sig);

// keymap.cpp: the keyboard's map for the drawing process, from either display
bool keymap_keep(const char *text, size_t size);  // text with its terminating zero
void keymap_send();

// login.cpp: the login password, checked here through PAM (login_check.cpp)
bool login_mode();  // UseLoginPassword with protection on, read afresh
void login_check_asked(lockcore::channel::Message &m, int64_t now);
int login_fd();  // the check under way, to poll; -1 when none
void login_poll(int64_t now);  // answers a check that has finished
bool login_verdict_allowed();  // the drawing process's verdict counts
void login_end();
bool login_check_now(std::string_view entry);  // for the holder's own prompt, waiting

// prompt.cpp
// Reads the stored form from the settings file; on any failure the one in force stays.
void read_stored_form();
void show_prompt();
// A key for the holder's own prompt; true when the right password was given.
bool prompt_key(XKeyEvent &k);
void forget_typed();
