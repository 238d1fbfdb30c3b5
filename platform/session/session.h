// The stand-in's session: the one object that owns everything the stand-in keeps between calls,
// the display backend and the clock. A test starts a fresh one; ending it is the reset.
#pragma once
#include <memory>
#include <vector>

#include "platform/session/clock.h"

namespace plat {

class Backend;

// One address per kind of state, shared by every file that names it (as extra_kind for windows).
template <class T>
const void *session_kind() {
    static const char tag = 0;
    return &tag;
}

// Each layer keeps its state in a slot of its own, found by the kind's tag, so the session knows
// no layer's type: session().state<gdi::State>(). Slots are made on first use and destroyed in
// the reverse order of their making, all before the backend, when the session ends.
class Session {
  public:
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session();

    Clock &clock() { return clock_; }

    // The display in use; a session without one aborts with a message when asked for it.
    Backend &backend();
    bool has_backend() const { return backend_ != nullptr; }
    void set_backend(std::unique_ptr<Backend> b);

    // The state of kind T, made on first use.
    template <class T>
    T &state() {
        if (Slot *s = find(session_kind<T>())) return static_cast<Held<T> &>(*s->held).value;
        auto held = std::make_unique<Held<T>>();
        T &value = held->value;
        slots_.push_back(Slot{session_kind<T>(), std::move(held)});
        return value;
    }
    // The state of kind T if it has been made, else null; makes nothing.
    template <class T>
    T *find_state() {
        Slot *s = find(session_kind<T>());
        return s ? &static_cast<Held<T> &>(*s->held).value : nullptr;
    }

    // Only new_session() makes one: there is one current session at a time.
    class Key {
        friend Session &new_session();
        Key() = default;
    };
    explicit Session(Key);

  private:
    struct HeldBase {
        virtual ~HeldBase() = default;
    };
    template <class T>
    struct Held final : HeldBase {
        T value{};
    };
    struct Slot {
        const void *kind;
        std::unique_ptr<HeldBase> held;
    };
    Slot *find(const void *kind) {
        for (Slot &s : slots_)
            if (s.kind == kind) return &s;
        return nullptr;
    }

    Clock clock_;
    std::unique_ptr<Backend> backend_;
    std::vector<Slot> slots_;
};

// The current session; the first call of a process starts one, which lasts until exit.
Session &session();
// The current session, or null when none is running (nothing is started).
Session *current_session();
// Ends the current session, if any, and starts an empty one: a fresh process, as tests want it.
Session &new_session();
// Ends the current session: every layer's state, then the backend, are destroyed.
void end_session();

}  // namespace plat
