#include "platform/file_window.h"

#include <algorithm>
#include <new>

namespace maskpair {

FileReadOutcome FileWindow::open(const char* name) noexcept {
  const FileReadOutcome opened = file_.open(name);
  if (opened != FileReadOutcome::Opened) return opened;
  // A small file needs no more than its size; one that grew since is read in more windows.
  constexpr std::size_t kMinBytes = 4096;
  capacity_ =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(file_.sizeHint(), kMinBytes, kMaxFileWindowBytes));
  buffer_.reset(new (std::nothrow) std::uint8_t[capacity_]);
  if (!buffer_) return FileReadOutcome::OutOfMemory;
  return FileReadOutcome::Opened;
}

bool FileWindow::fill(std::size_t count) noexcept {
  count = std::min(count, capacity_);
  held_ = 0;
  while (held_ < count) {
    const std::ptrdiff_t got = file_.read(buffer_.get() + held_, count - held_);
    if (got < 0) failed_ = true;
    if (got <= 0) break;
    held_ += static_cast<std::size_t>(got);
    offset_ += static_cast<std::uint64_t>(got);
    // At the size it had when it was opened a file has likely ended: a read to see
    // that would cost a call for nothing. One that has grown since is read on at the
    // next window.
    if (offset_ >= file_.sizeHint()) break;
  }
  return held_ > 0;
}

}  // namespace maskpair
