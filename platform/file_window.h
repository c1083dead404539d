#pragma once
// An input file read through one buffer of bounded size: only the bytes asked for
// are read, a window at a time, so that what is held of a file at once does not grow
// with the file, and what is never asked for (a tail after the picture, the rest of
// a file known to be damaged) is never read.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_input.h"

namespace maskpair {

// The largest window; a smaller file gets a buffer of its own size.
inline constexpr std::size_t kMaxFileWindowBytes = std::size_t{256} * 1024;

class FileWindow {
 public:
  // Up to this size a file is read in one go from the first window on.
  static constexpr std::uint64_t kSmallFileBytes = std::uint64_t{64} * 1024;

  // Opens `name` as InputFile::open does and takes the buffer; the window is empty.
  FileReadOutcome open(const char* name) noexcept;

  // Makes the window the file's next bytes: reads until it holds `count` of them (at
  // most the buffer's size) or the file ends. False when no byte came, at the end of
  // the file or because reading failed; failed() tells which.
  bool fill(std::size_t count) noexcept;
  // The same for as many bytes as the buffer holds.
  bool fillWhole() noexcept { return fill(capacity_); }
  // The first window: `count` bytes, or a small file whole, which costs no more.
  bool fillFirst(std::size_t count) noexcept {
    return fill(file_.sizeHint() <= kSmallFileBytes ? capacity_ : count);
  }

  const std::uint8_t* begin() const { return buffer_.get(); }
  const std::uint8_t* end() const { return buffer_.get() + held_; }
  bool failed() const { return failed_; }

 private:
  InputFile file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t held_ = 0;
  std::uint64_t offset_ = 0;  // how much of the file has been read
  bool failed_ = false;
};

}  // namespace maskpair
