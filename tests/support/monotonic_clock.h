#pragma once
// Milliseconds of the monotonic clock, for the deadlines of the tests' waits.

#include <time.h>

namespace maskpair::testing {

inline long long nowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace maskpair::testing
