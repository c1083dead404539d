#include "platform/png_entries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace maskpair {

const std::size_t kMaxFileNameBytes = 255;
namespace {

bool isFolder(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISDIR(status.st_mode);  // follows links
}

}  // namespace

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

SubfolderListing listSubfolders() {
  SubfolderListing listing;
  DIR* folder = ::opendir(".");
  if (folder == nullptr) {
    listing.complete = false;
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      listing.complete = errno == 0;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    struct stat status {};
    if (type == DT_UNKNOWN) {  // file systems that do not say: asked of the entry itself
      if (::lstat(entry->d_name, &status) != 0) continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      listing.folders.push_back({name, false, name[0] == '.'});
    } else if (type == DT_LNK && isFolder(entry->d_name)) {
      listing.folders.push_back({name, true, name[0] == '.'});
    }
  }
  ::closedir(folder);
  return listing;
}

}  // namespace maskpair
