// Internal to the guard: the state of the one guard process and the steps its files share.
// The guard holds the screen for a protected run; the saver runs as its child.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct Guard {
    Display *dpy = nullptr;
    ::Window root = 0, overlay = 0, win = 0;
    int width = 0, height = 0;
    Cursor invisible = 0, arrow = 0;
    Cursor grab_cursor = 0;  // the pointer's shape under the grab: hidden, or the arrow
    Pixmap shot = 0;         // the screen as it was before it was covered: the saver's first frame
    GC gc = nullptr;
    XFontStruct *font = nullptr;
    bool grabbed = false;
    int64_t next_regrab = 0;
    bool raise_due = false;  // another window mapped or restacked next to a cover
    struct Other {           // the black cover of a screen other than the default one
        ::Window root = 0, overlay = 0, win = 0;
    };
    std::vector<Other> others;

    std::string program, ini;  // the saver to run, the settings file with the stored form
    pid_t child = -1;
    int channel = -1;
    int64_t child_started = 0, last_heard = 0, next_ping = 0;
    uint32_t ping_serial = 0;
    bool child_framed = false;
    std::deque<int64_t> deaths;  // when the recent children died
    bool fallback = false;       // the guard's own prompt has taken over for good

    // The guard's own prompt.
    std::string stored;  // the stored form in force: the last one read successfully
    char typed[21] = {};
    int typed_len = 0;
    int failures = 0;
    int64_t wait_until = 0;  // no attempt before this, after wrong passwords
    bool wrong_shown = false;
};

int64_t guard_now_ms();

// cover.cpp
bool cover_screen(Guard &g, std::string &error);
bool take_grabs(Guard &g, int64_t give_up_ms);
// Raises the covers when something moved next to them, and checks the grabs when due.
void keep_grabs(Guard &g, int64_t now);
// An event the server sent that is not input: keeps the covers raised, mapped and sized.
void handle_structure(Guard &g, const XEvent &ev);
void uncover(Guard &g);
void show_pointer(Guard &g, bool shown);

// prompt.cpp
// Reads the stored form from the settings file; on any failure the one in force stays.
void read_stored_form(Guard &g);
void show_prompt(Guard &g);
// A key for the guard's own prompt; true when the right password was given.
bool prompt_key(Guard &g, XKeyEvent &k);
void forget_typed(Guard &g);
