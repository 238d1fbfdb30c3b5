// Internal to the X11 backend: the X input method, which makes the characters of dead keys and
// Compose sequences (the local method reads the Compose tables itself, with no server).
#pragma once
#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

#include "platform/backends/backend.h"

namespace plat::x11 {

// What a key press typed: its key symbol, and the characters the input method made of it.
struct TypedKey {
    KeySym keysym = NoSymbol;
    std::u32string text;
};

class InputMethod {
  public:
    // Opens the method of the user's locale (or of C.UTF-8); without one, keys are looked up
    // one by one as before.
    explicit InputMethod(Display *dpy);
    ~InputMethod();
    InputMethod(const InputMethod &) = delete;
    InputMethod &operator=(const InputMethod &) = delete;

    bool active() const { return im_ != nullptr; }
    // Every event goes through here first: true when the method took it (a key of a sequence
    // under way), and then it is handled no further.
    bool filter(XEvent &ev);
    // What a key press typed; a press the method took types nothing.
    TypedKey lookup(XKeyEvent &k, bool filtered);
    // Before a window goes: its input context goes first.
    void forget(::Window w);

  private:
    XIC context_for(::Window w);
    // The window's context, given the method's focus when another had it: the local method
    // composes for one context at a time, and a window that closed (the help) leaves none.
    XIC focused_context(::Window w);
    static void destroyed(XIM im, XPointer self, XPointer);
    Display *dpy_;
    XIM im_ = nullptr;
    std::map<::Window, XIC> contexts_;
    XIC focused_ = nullptr;  // the context that has the method's focus
};

}  // namespace plat::x11
