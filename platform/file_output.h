#pragma once
// Writing one output file so that it is either whole or not there at all.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace maskpair {

struct ByteSpan {
  const std::uint8_t* data;
  std::size_t size;
};

enum class FileWriteOutcome {
  Written,       // the file holds exactly the given bytes
  CannotCreate,  // the folder refuses new files, or a read-only file or a folder has the name
  WriteFailed,   // writing or closing failed (disk full, file size limit): nothing was replaced
};

// Writes the parts, in order, as the file `name` in the folder `directoryFd`
// (AT_FDCWD for the current folder). The bytes go to a temporary file beside the
// target, which replaces the target only once it is complete, so an existing good
// file is never lost to a failed write and no partial file is left under `name`.
FileWriteOutcome writeFileReplacing(int directoryFd, const char* name,
                                    std::initializer_list<ByteSpan> parts) noexcept;

}  // namespace maskpair
