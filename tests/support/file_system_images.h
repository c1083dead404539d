#pragma once
// The file systems that tests make on images (see LoopMount), and writing what a
// test put on one to its device.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace maskpair::testing {

inline const std::vector<std::string> kMkfsExt4 = {"mkfs.ext4", "-q", "-F"};
// Blocks of a whole page each (a small image gets 1 KiB blocks otherwise), so that a
// block written anew never shares a page of the image with one written before.
inline const std::vector<std::string> kMkfsExt4PageBlocks = {"mkfs.ext4", "-q", "-F", "-b", "4096"};
inline const std::vector<std::string> kMkfsXfs = {"mkfs.xfs", "-q", "-f"};
inline const std::vector<std::string> kMkfsBtrfs = {"mkfs.btrfs", "-q", "-f"};

// Writes everything of the file system that holds `path` to its device.
inline bool syncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace maskpair::testing
