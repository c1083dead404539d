/*
 * Searches the folders of PATH in order and gives the first candidate that access() reports as
 * executable.
 */
#include "tests/support/programs.h"

#include <unistd.h>

#include <cstdlib>

namespace maskpair::testing {

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    // An empty entry, as between the colons of "/bin::/usr/bin", has end == start and is passed
    // over.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace maskpair::testing
