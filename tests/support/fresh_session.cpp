// Compiled into every test program: each test case runs in a session of the stand-in of its
// own, started before its fixture is made and ended after the fixture is gone, so nothing that
// one case leaves in the stand-in (windows, objects, injected failures, templates) reaches the next.
#include <gtest/gtest.h>

#include "platform/session/session.h"

namespace {

class FreshSession : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { plat::new_session(); }
    void OnTestEnd(const ::testing::TestInfo &) override { plat::end_session(); }
};

// GoogleTest owns its listeners, so this one is handed over as a bare pointer.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSession);
    return true;
}();

}  // namespace
