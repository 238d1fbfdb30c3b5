// The tests' saver password, in the form control.ini stores it: one constant for every test
// that writes or expects it.
#pragma once

namespace sweet_test {

// The stored form of "pw1", the tests' saver password, as control.ini's Password= holds it
// (worked out by hand in tests/program/password_scrambler_test.cpp).
inline constexpr char kStoredTestPassword[] = ";7X";

}  // namespace sweet_test
