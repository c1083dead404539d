// The Windows steps of a written output to its name: flushed, then moved into place.

#include "platform/written_file.h"

#include <new>

#include "platform/windows/file_output.h"

namespace maskpair {

// A temporary never named goes with its handle (see WrittenTemporary).
void WrittenFile::GiveUp::operator()(Parts* parts) const noexcept {
  delete parts;
}

std::size_t WrittenFile::bytesAtRisk() const noexcept {
  return parts_ ? parts_->temporary.bytes : 0;
}

// FlushFileBuffers, in takeName, both starts and waits.
void WrittenFile::startToTheDisk() noexcept {}

FileWriteOutcome WrittenFile::takeName() noexcept {
  if (!parts_ || parts_->temporary.file == INVALID_HANDLE_VALUE) return failure_;
  return nameTemporary(parts_->temporary);
}

}  // namespace maskpair
