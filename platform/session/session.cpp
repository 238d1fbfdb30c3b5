// The current session and its ending. The pointer to it is the stand-in's one process-wide
// variable; it stays set while the session is destroyed, so what a dying slot calls still
// reaches the session that is ending rather than starting another.
#include "platform/session/session.h"

#include <cstdio>
#include <cstdlib>

#include "platform/backends/backend.h"

namespace plat {

namespace {
Session *g_current = nullptr;
// The session that the accessor started; ended at exit, after what main's return destroys.
std::unique_ptr<Session> g_owned;
}  // namespace

Session::Session(Key) { g_current = this; }

Session::~Session() {
    // The latest first; one that a dying slot made on the way is destroyed in turn.
    while (!slots_.empty()) {
        std::unique_ptr<HeldBase> held = std::move(slots_.back().held);
        slots_.pop_back();
        held.reset();
    }
    backend_.reset();
    if (g_current == this) g_current = nullptr;
}

Backend &Session::backend() {
    if (!backend_) {
        std::fputs("sweetsav: no display backend was set up\n", stderr);
        std::abort();
    }
    return *backend_;
}

void Session::set_backend(std::unique_ptr<Backend> b) { backend_ = std::move(b); }

Session &session() { return g_current ? *g_current : new_session(); }

Session *current_session() { return g_current; }

Session &new_session() {
    end_session();
    g_owned = std::make_unique<Session>(Session::Key{});
    return *g_owned;
}

// reset() lets go of the pointer before it destroys the session, which stays current until
// its destructor is done.
void end_session() { g_owned.reset(); }

}  // namespace plat
