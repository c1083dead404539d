#pragma once
// Finding the programs that tests drive besides the tool.

#include <string>

namespace maskpair::testing {

// The full path of the executable `name` in a folder of PATH, or "" when there is none.
std::string findOnPath(const std::string& name);

}  // namespace maskpair::testing
