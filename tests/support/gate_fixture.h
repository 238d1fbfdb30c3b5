// The unlock gate called directly, as a close request calls it: a plain owner window whose timer
// stands for the saver's ticks, steps that arrive at given times, and the dialogs found.
#pragma once
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "tests/support/program_fixture.h"

namespace sweet_test {

// The dialogs open now; the prompt is the one with the password field (107).
std::vector<HWND> Dialogs();
HWND Prompt();

class GateTest : public ProgramTest {
  protected:
    void SetUp() override;

    // Runs `step` `ms` milliseconds from now, as input would arrive.
    void at(int64_t ms, std::function<void()> step);
    // Calls the gate; a dialog still open after a minute of virtual time is ended with -2 and
    // the case fails. Afterwards the clock runs on until every step has run, so that none
    // outlives its test case.
    int16_t ask();
    // The owner's ticks so far: they go on behind the prompt.
    int owner_ticks() const;

    HWND owner = 0;
    int calls = 0;
    int64_t last_step = 0;
};

}  // namespace sweet_test
