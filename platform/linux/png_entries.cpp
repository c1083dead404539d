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

// Calls `visit` with every entry of the current folder but "." and ".."; false when
// the folder could not be read to its end.
template <typename Visit>
bool readCurrentFolder(Visit visit) {
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return false;  // a folder that can be entered but not read, for one
  bool complete = true;
  for (;;) {
    // readdir tells the end of the folder from a failure only through errno.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      complete = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) visit(*entry);
  }
  ::closedir(folder);
  return complete;
}

}  // namespace

PngListing listPngEntries() {
  PngListing listing;
  listing.complete = readCurrentFolder([&](const dirent& entry) {
    if (hasPngExtension(entry.d_name)) listing.entries.push_back({entry.d_name, false});
  });
  for (DirectoryEntry& entry : listing.entries) entry.isFolder = isFolder(entry.name.c_str());
  return listing;
}

SubfolderListing listSubfolders() {
  SubfolderListing listing;
  listing.complete = readCurrentFolder([&](const dirent& entry) {
    const std::string name = entry.d_name;
    unsigned char type = entry.d_type;
    struct stat status {};
    if (type == DT_UNKNOWN) {  // file systems that do not say: asked of the entry itself
      if (::lstat(entry.d_name, &status) != 0) return;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      listing.folders.push_back({name, false, name[0] == '.'});
    } else if (type == DT_LNK && isFolder(entry.d_name)) {
      listing.folders.push_back({name, true, name[0] == '.'});
    }
  });
  return listing;
}

}  // namespace maskpair
