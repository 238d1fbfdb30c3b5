// A fixture that starts each test as a fresh process of the program would start: a new headless
// screen on the virtual clock, empty windowing state, the program's globals reset, a private
// configuration folder and a private runtime folder for the instance lock.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/backends/headless/headless.h"
#include "tests/support/temp_config.h"

namespace sweet_test {

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest();
    ~ProgramTest() override;

    // Replaces the screen, for tests that need another size or background.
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
