#pragma once
// A tmpfs of a given size mounted on a folder while this lives (needs root), for
// tests that need a file system that fills up, or one that is neither ext4 nor XFS.

#include <sys/mount.h>

#include <cstdint>
#include <string>
#include <utility>

namespace maskpair::testing {

class TmpfsMount {
 public:
  TmpfsMount(std::string at, std::uint64_t bytes) : at_(std::move(at)) {
    // Pages of 4 KiB, so that room for one block is never room for its neighbours too.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755,huge=never";
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

}  // namespace maskpair::testing
