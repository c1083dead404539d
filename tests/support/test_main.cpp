#include "tests/support/test_main.h"

#include <gtest/gtest.h>

namespace maskpair::testing {

int runAllTests() {
  const int status = RUN_ALL_TESTS();
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  // Listing the tests, or a filter that selects none, runs nothing: that is no skip.
  const bool allSkipped =
      unit.skipped_test_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count();
  return status == 0 && allSkipped ? MASKPAIR_SKIPPED_STATUS : status;
}

}  // namespace maskpair::testing
