/*
 * Builds a file system on an image file and tears it down again by running losetup, mkfs and mount
 * as child programs. A caller runs make, then mount. device_ stays empty unless a sector size was
 * asked for, and that decides what is mounted and who detaches the loop device. A lock file keeps
 * test processes from attaching and detaching at the same moment.
 */
#include "tests/support/loop_mount.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace maskpair::testing {
LoopDevicesHeld::LoopDevicesHeld()
    : fd_(::open("/tmp/maskpair-loop-devices.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  // Blocks until the current holder closes its descriptor. The lock belongs to this one open, so a
  // holder nested inside another in the same thread would wait forever.
  if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

LoopDevicesHeld::~LoopDevicesHeld() {
  if (fd_ >= 0) ::close(fd_);
}

bool waitUntilDetached(const std::string& image) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const ToolResult attached = runSystemCommand({"losetup", "-j", image});
    // losetup -j prints nothing when no device is attached. A failed run proves nothing, so the
    // polling goes on.
    if (attached.exitStatus == 0 && attached.out.empty()) return true;
    ::usleep(50000);
  }
  return false;
}

ToolResult runSystemCommand(const std::vector<std::string>& argv) {
  ToolRun run;
  run.environment = {
      {"PATH", std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin"}};
  run.timeoutSeconds = 120;
  return runProgram(argv, run);
}

LoopMount::LoopMount(std::string image, std::string at, std::uint32_t sectorBytes)
    : image_(std::move(image)), at_(std::move(at)), sectorBytes_(sectorBytes) {}

LoopMount::~LoopMount() {
  unmount();
  // Taken only after unmount has returned and dropped its own lock.
  const LoopDevicesHeld held;
  if (!device_.empty()) runSystemCommand({"losetup", "-d", device_});
}

std::string LoopMount::make(const std::vector<std::string>& mkfs, std::uint64_t bytes) {
  const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) return "cannot make " + image_;
  ::close(fd);
  std::vector<std::string> argv = mkfs;
  if (sectorBytes_ != 0) {
    // The file system is made on the device, which tells it the sector size.
    const LoopDevicesHeld held;
    const ToolResult attached =
        runSystemCommand({"losetup", "-f", "--show", "--sector-size", std::to_string(sectorBytes_), image_});
    if (attached.exitStatus != 0) return "losetup --sector-size failed: " + attached.err;
    // Cuts the printed "/dev/loop7\n" down to "/dev/loop7". From here on the destructor detaches
    // it, even if mkfs fails.
    device_ = attached.out.substr(0, attached.out.find('\n'));
    argv.push_back(device_);
  } else {
    argv.push_back(image_);
  }
  const ToolResult made = runSystemCommand(argv);
  return made.exitStatus == 0 ? "" : mkfs[0] + " failed: " + made.err;
}

std::string LoopMount::mount(const std::vector<std::string>& options) {
  const LoopDevicesHeld held;
  std::string joined = device_.empty() ? "loop" : "";
  // The options ro and errors=continue give "loop,ro,errors=continue" for an image,
  // "ro,errors=continue" for a device attached by make.
  for (const std::string& option : options) joined += (joined.empty() ? "" : ",") + option;
  std::vector<std::string> argv = {"mount"};
  if (!joined.empty()) argv.insert(argv.end(), {"-o", joined});
  argv.insert(argv.end(), {device_.empty() ? image_ : device_, at_});
  const ToolResult mounted = runSystemCommand(argv);
  mounted_ = mounted.exitStatus == 0;
  return mounted_ ? "" : "mount failed: " + mounted.err;
}

bool LoopMount::unmount() {
  if (!mounted_) return true;
  const LoopDevicesHeld held;
  // mount -o loop frees its loop device with the last unmount.
  mounted_ = ::umount2(at_.c_str(), 0) != 0 && ::umount2(at_.c_str(), MNT_DETACH) != 0;
  if (mounted_) return false;
  // A device attached by make stays until the destructor, so waiting for it here would just run
  // out the time.
  return !device_.empty() || waitUntilDetached(image_);
}

}  // namespace maskpair::testing
