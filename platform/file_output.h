#pragma once
// The bytes of one output file and how writing them went. Files are written
// through OutputFolder, either whole or not at all.

#include <cstddef>
#include <cstdint>

namespace maskpair {

struct ByteSpan {
  const std::uint8_t* data;
  std::size_t size;
};

enum class FileWriteOutcome {
  Written,       // the file holds exactly the given bytes
  CannotCreate,  // the folder refuses new files, or a read-only file or a folder has the name
  WriteFailed,   // writing or closing failed (disk full, file size limit): nothing was replaced
  FolderGone,    // the folder was removed while the file was on its way: it has no name
};

}  // namespace maskpair
