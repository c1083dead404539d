#include "platform/png_entries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace maskpair {
namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isFolder(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISDIR(status.st_mode);  // follows links
}

}  // namespace

bool hasPngExtension(const std::string& name) {
  static constexpr char kExtension[] = ".png";
  constexpr std::size_t kLength = sizeof kExtension - 1;
  if (name.size() < kLength) return false;
  for (std::size_t i = 0; i < kLength; ++i) {
    if (asciiLower(name[name.size() - kLength + i]) != kExtension[i]) return false;
  }
  return true;
}

PngListing listPngEntries() {
  PngListing listing;
  DIR* folder = ::opendir(".");
  if (folder == nullptr) {
    listing.complete = false;  // a folder that can be entered but not read, for one
    return listing;
  }
  for (;;) {
    // readdir tells the end of the folder from a failure only through errno.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      listing.complete = errno == 0;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !hasPngExtension(name)) continue;
    listing.entries.push_back({std::move(name), false});
  }
  ::closedir(folder);
  for (DirectoryEntry& entry : listing.entries) entry.isFolder = isFolder(entry.name.c_str());
  return listing;
}

}  // namespace maskpair
