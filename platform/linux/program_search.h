#pragma once
// Finding a program on the search path as execvp finds it.

#include <optional>
#include <string>
#include <vector>

namespace maskpair {

// The entries of a colon-separated list, as PATH and XDG_CURRENT_DESKTOP are.
std::vector<std::string> colonSeparated(const std::string& list);

// The program's absolute path when `name` is an executable file in one of the
// folders of `searchPath`, which is read as execvp reads PATH.
std::optional<std::string> findOnPath(const std::string& searchPath, const char* name);

}  // namespace maskpair
