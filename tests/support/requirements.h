#pragma once
// What a test needs from the machine, and what its absence means. Setup installs
// every program and makes every locale the suite uses, so in CI a missing one is a
// failure; on a developer's machine the test is skipped with the reason.

#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/program_search.h"

namespace maskpair::testing {

// CI=true (in any case) or CI=1, as CI services and .ci/run set it; unset, empty,
// "false" or "0" mean a developer's machine.
inline bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && (::strcasecmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

// An executable `name` in one of the folders of PATH, as execvp would find it.
inline bool programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  return findOnPath(path != nullptr ? path : "/bin:/usr/bin", name.c_str()).has_value();
}

}  // namespace maskpair::testing

// Ends the current test when the program `name` is not on PATH: a failure in CI, a skip elsewhere.
#define MASKPAIR_REQUIRE_PROGRAM(name)                                              \
  do {                                                                              \
    if (!::maskpair::testing::programOnPath(name)) {                                \
      if (::maskpair::testing::runningInCi())                                       \
        FAIL() << (name) << " is missing; scripts/setup.sh installs it";            \
      GTEST_SKIP() << (name) << " is not installed (scripts/setup.sh installs it)"; \
    }                                                                               \
  } while (false)

// Ends the current test when `condition` does not hold here, for `reason`: a failure
// in CI, which runs as root with everything installed, a skip elsewhere.
#define MASKPAIR_REQUIRE(condition, reason)                       \
  do {                                                            \
    if (!(condition)) {                                           \
      if (::maskpair::testing::runningInCi()) FAIL() << (reason); \
      GTEST_SKIP() << (reason);                                   \
    }                                                             \
  } while (false)
