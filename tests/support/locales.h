#pragma once
// Tests that need a locale the machine may lack: setup makes them, so in CI a missing
// one is a failure; on a developer's machine the test is skipped with the reason.

#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "tests/support/requirements.h"

namespace maskpair::testing {

inline bool localeAvailable(const std::string& name) {
  locale_t probe = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (probe == static_cast<locale_t>(0)) return false;
  ::freelocale(probe);
  return true;
}

}  // namespace maskpair::testing

// Ends the current test when the locale `name` is missing: a failure in CI, a skip elsewhere.
#define MASKPAIR_REQUIRE_LOCALE(name)                                                         \
  do {                                                                                        \
    if (!::maskpair::testing::localeAvailable(name)) {                                        \
      if (::maskpair::testing::runningInCi()) FAIL() << "locale " << (name) << " is missing"; \
      GTEST_SKIP() << "locale " << (name) << " is missing (scripts/setup.sh makes it)";       \
    }                                                                                         \
  } while (false)
