// A fixture that starts each test as a fresh process of the program would start: a session of
// the stand-in of its own (ended with the test) on a new headless screen and the virtual clock,
// the program's globals reset, a private configuration folder and a private runtime folder for
// the instance lock.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/backends/headless/headless.h"
#include "tests/support/session_scope.h"
#include "tests/support/temp_config.h"

namespace sweet_test {

class ProgramTest : public ::testing::Test {
  private:
    SessionScope session_;  // first: the stand-in's state of this test, ended after the rest

  protected:
    ProgramTest();
    ~ProgramTest() override;

    // Replaces the screen, for tests that need another size or background; the windows go with
    // the old one, the rest of the session stays.
    plat::headless::Display &screen(plat::headless::Options o);
    plat::headless::Display &screen() { return *display_; }

    // Loads string 1007 and the other strings, as the entry and WM_CREATE do.
    void load_strings();

    TempConfig config;

  private:
    plat::headless::Display *display_ = nullptr;
    std::string runtime_dir_;
};

// The colour of a pixel of a surface as 0xRRGGBB.
uint32_t pixel(cairo_surface_t *s, int x, int y);

}  // namespace sweet_test
