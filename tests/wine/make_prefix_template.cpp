// Makes the wine prefix that the Windows tests of one test run start from:
//   make_prefix_template FOLDER
// Without wine this is a skip outside CI and a failure in CI, as for the tests; without
// a maskpair.exe to run in it there is nothing to make it for, and it is skipped.

#include <cstdio>
#include <string>

#include "tests/support/files.h"
#include "tests/support/requirements.h"
#include "tests/wine/wine_prefix.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  if (!maskpair::testing::fileExists(MASKPAIR_WINDOWS_BUILD_DIR "/maskpair.exe")) {
    std::printf("make_prefix_template: no %s/maskpair.exe to run (scripts/build-windows.sh makes it)\n",
                MASKPAIR_WINDOWS_BUILD_DIR);
    return MASKPAIR_SKIPPED_STATUS;
  }
  std::string problem;
  if (maskpair::testing::makePrefixTemplate(argv[1], problem)) return 0;
  std::fprintf(stderr, "make_prefix_template: %s\n", problem.c_str());
  const bool wineMissing = problem.rfind("wine64 is not installed", 0) == 0;
  return wineMissing && !maskpair::testing::runningInCi() ? MASKPAIR_SKIPPED_STATUS : 1;
}
