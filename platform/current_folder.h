#pragma once
// Entering the folder that a batch works in.

#include <string>

namespace maskpair {

// Makes `path` the current folder. Returns false, leaving the current folder as it
// was, when the path names no folder that can be entered.
bool enterFolder(const std::string& path);

}  // namespace maskpair
