// What a test does when the machine lacks something it needs (a locale, a program).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// Skips the test with the reason, or fails it where every test must run: CI sets
// TRAJECTORY_REQUIRE_FIXTURES so a missing package cannot hide behind a green run.
#define TRAJECTORY_SKIP_OR_FAIL(reason)                                      \
  do {                                                                       \
    if (std::getenv("TRAJECTORY_REQUIRE_FIXTURES") != nullptr) FAIL() << (reason); \
    GTEST_SKIP() << (reason);                                                \
  } while (false)
