#pragma once
// Reading one input file whole into memory, once its first bytes say it is worth it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace maskpair {

enum class FileReadOutcome {
  Read,          // image holds every byte of the file
  CannotOpen,    // missing, no permission, a dangling link
  NotRegular,    // a folder, FIFO, device or socket: reading it could block or never end
  CannotRead,    // the size could not be taken, or reading stopped short
  OutOfMemory,   // no block of the file's size could be had
  StartRefused,  // the start test turned the file away; the rest was never read
};

struct FileImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

inline constexpr std::size_t kMaxFileStartBytes = 64;

// Decides from a file's first bytes alone whether the whole file is to be read, so
// that a file of any size that fails it costs no more than those bytes.
struct FileStartTest {
  std::size_t bytes;  // how many first bytes it is given, at most kMaxFileStartBytes
  // Given the first min(bytes, file size) bytes; an empty file gives it none.
  bool (*accepts)(const std::uint8_t* start, std::size_t size);
};

// Reads the file `name` (relative to the current folder) whole into `image`, after
// `startTest` has accepted its first bytes.
FileReadOutcome readWholeFile(const char* name, const FileStartTest& startTest, FileImage& image) noexcept;

}  // namespace maskpair
