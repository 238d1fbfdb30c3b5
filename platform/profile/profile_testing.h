// Internal to platform/profile, for tests only: makes profile writes fail at a chosen step.
// The program never includes this.
#pragma once
#include <chrono>

namespace plat::profile::testing {

enum class WriteFailure {
    none,
    during_write,   // the temporary file takes only part of the bytes, as on a full disk
    before_flush,   // written, but flushing it to disk fails
    before_rename,  // flushed and closed, but the rename fails
    after_rename,   // renamed into place, but flushing the folder fails
};

// Every write fails at that step until reset or the end of the session; none restores normal
// writes.
void fail_writes_at(WriteFailure step);

// How long a write waits for another writer's lock before it gives up (normally 5 seconds).
void set_lock_wait(std::chrono::milliseconds wait);

// Back to the state of a fresh process (a new session starts so too).
void reset();

}  // namespace plat::profile::testing
