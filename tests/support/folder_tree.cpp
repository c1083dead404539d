/*
 * Walks a folder recursively into a map from relative name to a text standing for the entry, and
 * compares two such maps. Links below the root are recorded by their target and not followed, so
 * the walk cannot loop or leave the tree. What cannot be opened or examined raises no error: a
 * missing root gives an empty tree, and an unreadable subfolder only its own entry.
 */
#include "tests/support/folder_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tests/support/files.h"

namespace maskpair::testing {
namespace {

void collectTree(const std::string& root, const std::string& relative, Tree& tree) {
  const std::string path = relative.empty() ? root : root + "/" + relative;
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return;
  // Names are gathered and the folder closed before going deeper, so nesting does not pile up open
  // descriptors.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  for (const std::string& name : names) {
    const std::string key = relative.empty() ? name : relative + "/" + name;
    const std::string full = root + "/" + key;
    struct stat status {};
    // With stat instead, a link to a folder would be walked as a folder.
    if (::lstat(full.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      tree[key] = "<folder>";
      collectTree(root, key, tree);
    } else if (S_ISLNK(status.st_mode)) {
      char target[4096];
      const ssize_t length = ::readlink(full.c_str(), target, sizeof target);
      tree[key] = "<link " + std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0) + ">";
    } else if (!S_ISREG(status.st_mode)) {
      // A file of exactly 1048576 bytes is still read; from one byte more only the size counts, so
      // two such files of equal size compare as equal.
      tree[key] = "<special>";  // reading a FIFO or a device could block or never end
    } else if (status.st_size > (off_t{1} << 20)) {
      tree[key] = "<" + std::to_string(status.st_size) + " bytes>";  // a sparse giant, not worth reading
    } else {
      const Bytes bytes = readBytes(full);
      tree[key] = std::string(bytes.begin(), bytes.end());
    }
  }
}

}  // namespace

Tree treeOf(const std::string& root) {
  Tree tree;
  collectTree(root, "", tree);
  return tree;
}

std::vector<std::string> differingEntries(const Tree& actual, const Tree& expected) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : actual) {
    const auto other = expected.find(name);
    if (other == expected.end()) {
      names.push_back(name + " (unexpected)");
    } else if (other->second != entry) {
      names.push_back(name + " (differs)");
    }
  }
  // Entries in both trees were compared above, so only absence is left to report; missing names
  // therefore come last.
  for (const auto& [name, entry] : expected) {
    if (actual.count(name) == 0) names.push_back(name + " (missing)");
  }
  return names;
}

}  // namespace maskpair::testing
