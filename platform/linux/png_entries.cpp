#include "platform/png_entries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace maskpair {
namespace {

bool isFolder(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISDIR(status.st_mode);  // follows links
}

}  // namespace

std::vector<DirectoryEntry> listPngEntries() {
  std::vector<DirectoryEntry> entries;
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return entries;
  while (const dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !hasPngExtension(name)) continue;
    entries.push_back({std::move(name), false});
  }
  ::closedir(folder);
  for (DirectoryEntry& entry : entries) entry.isFolder = isFolder(entry.name.c_str());
  return entries;
}

}  // namespace maskpair
