// A session of the stand-in that lasts as long as the object: a fixture holds it as its first
// member, so the session starts before the other members are made and ends after they are gone.
#pragma once
#include "platform/session/session.h"

namespace sweet_test {

class SessionScope {
  public:
    SessionScope() { plat::new_session(); }
    ~SessionScope() { plat::end_session(); }
    SessionScope(const SessionScope &) = delete;
    SessionScope &operator=(const SessionScope &) = delete;
};

}  // namespace sweet_test
