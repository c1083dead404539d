#pragma once
// Reading one input file whole into memory.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace maskpair {

enum class FileReadOutcome {
  Read,           // image holds every byte of the file
  CannotOpen,     // missing, no permission, a dangling link
  NotRegular,     // a folder, FIFO, device or socket: reading it could block or never end
  CannotRead,     // the size could not be taken, or reading stopped short
  OutOfMemory,    // no block of the file's size could be had
};

struct FileImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// Reads the file `name` (relative to the current folder) whole into `image`.
FileReadOutcome readWholeFile(const char* name, FileImage& image) noexcept;

}  // namespace maskpair
