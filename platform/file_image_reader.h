#pragma once
// The part of reading a file whole that is the same on every system: the start
// first, then the rest into one block of the file's size.

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/file_input.h"

namespace maskpair {

// Reads a file of `size` bytes, open at its start, into `image` through
// `readExactly(destination, count)`, which is true once exactly `count` bytes are
// read. Nothing of the file's size is taken for a file that `startTest` refuses.
template <typename ReadExactly>
FileReadOutcome readStartThenRest(std::size_t size, const FileStartTest& startTest, FileImage& image,
                                  ReadExactly readExactly) noexcept {
  std::uint8_t start[kMaxFileStartBytes];
  const std::size_t startSize = std::min({size, startTest.bytes, kMaxFileStartBytes});
  if (!readExactly(start, startSize)) return FileReadOutcome::CannotRead;
  if (!startTest.accepts(start, startSize)) return FileReadOutcome::StartRefused;

  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!bytes) return FileReadOutcome::OutOfMemory;
  std::memcpy(bytes.get(), start, startSize);
  if (!readExactly(bytes.get() + startSize, size - startSize)) return FileReadOutcome::CannotRead;
  image.bytes = std::move(bytes);
  image.size = size;
  return FileReadOutcome::Read;
}

}  // namespace maskpair
