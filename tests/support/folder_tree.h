#pragma once
// A snapshot of everything below a folder, to compare a whole run's traces at once.

#include <map>
#include <string>
#include <vector>

namespace maskpair::testing {

// Everything below a folder, by relative name ("out/x.bmp"): a file's bytes,
// "<folder>", "<link TARGET>", "<special>" or, for a file above 1 MiB, its size.
using Tree = std::map<std::string, std::string>;

Tree treeOf(const std::string& root);

// The names whose entries differ between the two trees, or that only one of them
// has: a short report where a whole tree of bitmaps would be unreadable.
std::vector<std::string> differingEntries(const Tree& actual, const Tree& expected);

}  // namespace maskpair::testing
