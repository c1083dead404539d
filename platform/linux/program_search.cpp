/*
 * Tries the folders of a search path in order and returns the first regular file this process may
 * execute, made absolute if its folder was relative.
 */
#include "platform/linux/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace maskpair {

// Empty entries are kept because findOnPath gives them a meaning: "a::b" yields "a", "" and "b",
// and an empty list yields one empty entry.
std::vector<std::string> colonSeparated(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (std::size_t end; (end = list.find(':', start)) != std::string::npos; start = end + 1) {
    entries.push_back(list.substr(start, end - start));
  }
  entries.push_back(list.substr(start));
  return entries;
}

std::optional<std::string> findOnPath(const std::string& searchPath, const char* name) {
  for (std::string folder : colonSeparated(searchPath)) {
    if (folder.empty()) folder = ".";  // an empty entry means the current folder
    std::string candidate = folder + "/" + name;
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      if (candidate[0] != '/') {
        // Given a null buffer, realpath allocates the result, hence the free below.
        char* absolute = ::realpath(candidate.c_str(), nullptr);
        if (absolute == nullptr) return std::nullopt;
        candidate = absolute;
        std::free(absolute);
      }
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace maskpair
