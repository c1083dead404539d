#pragma once
// An image file with a fresh file system, mounted through a loop device while this
// lives (needs root); unmounted, and the loop device freed, whatever the test did.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace maskpair::testing {

// Loop devices are found and let go of by one program at a time across the test run,
// while one of these lives: tests side by side that attach and detach devices at the
// same moment have been seen to end up writing to one another's.
class LoopDevicesHeld {
 public:
  LoopDevicesHeld();
  ~LoopDevicesHeld();
  LoopDevicesHeld(const LoopDevicesHeld&) = delete;
  LoopDevicesHeld& operator=(const LoopDevicesHeld&) = delete;

 private:
  int fd_;
};

// Waits (at most 10 s) until no loop device is attached to `image` any more: a device
// that `mount -o loop` attached is let go of by the kernel a moment after the last
// unmount, and a mount of the image before then may be handed that same device just
// as it goes, with blocks of the file system it held.
bool waitUntilDetached(const std::string& image);

// Runs a system program (mkfs, mount, losetup), /usr/sbin and /sbin on its PATH.
ToolResult runSystemCommand(const std::vector<std::string>& argv);

class LoopMount {
 public:
  // `sectorBytes` is the loop device's logical block size; 0 leaves the default (512).
  LoopMount(std::string image, std::string at, std::uint32_t sectorBytes = 0);
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  // Makes the image of `bytes` bytes and the file system on it (`mkfs` and its
  // options; the device or image is added last). Empty on success, else what went wrong.
  std::string make(const std::vector<std::string>& mkfs, std::uint64_t bytes);
  // Mounts the file system at `at`, with `options` besides (ro, errors=continue, ...);
  // empty on success, else what went wrong.
  std::string mount(const std::vector<std::string>& options = {});
  // Unmounts it and waits until its loop device is let go of; false when it stays.
  bool unmount();

 private:
  std::string image_;
  std::string at_;
  std::uint32_t sectorBytes_;
  std::string device_;  // the loop device of a sector size of its own
  bool mounted_ = false;
};

}  // namespace maskpair::testing
