#pragma once
// Running a test program so that CTest can tell a skip from a pass.

namespace maskpair::testing {

// Runs every selected test, as RUN_ALL_TESTS does, and returns its status; but when
// every test that ran was skipped it returns the status CTest's SKIP_RETURN_CODE
// names, so that a program that tested nothing does not read as a pass.
int runAllTests();

}  // namespace maskpair::testing
