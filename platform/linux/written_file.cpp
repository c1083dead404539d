// The Linux steps of a written output to its name: sent to the device, then named.

#include "platform/written_file.h"

#include <new>
#include <utility>

#include "platform/linux/durable_write.h"
#include "platform/linux/file_output.h"

namespace maskpair {

WrittenFile writtenFileOf(WrittenOutput&& written) noexcept {
  // If this allocation fails there is no holder to clean up later, so the output has to be
  // abandoned here.
  WrittenFile::Holder parts(new (std::nothrow) WrittenFile::Parts);
  if (!parts) {
    abandonOutput(written);
    return WrittenFile(FileWriteOutcome::WriteFailed);
  }
  parts->output = std::move(written);
  return WrittenFile(std::move(parts));
}

// Abandons the output only if takeName was never called on it; the parts are freed either way.
void WrittenFile::GiveUp::operator()(Parts* parts) const noexcept {
  if (!parts->named) abandonOutput(parts->output);
  delete parts;
}

std::size_t WrittenFile::bytesAtRisk() const noexcept {
  return parts_ ? parts_->output.cachedBytes : 0;
}

void WrittenFile::startToTheDisk() noexcept {
  if (parts_) startSendingToDevice(parts_->output.file.get(), parts_->output.durability);
}

FileWriteOutcome WrittenFile::takeName() noexcept {
  if (!parts_ || parts_->named) return failure_;
  // Set before the attempt, so a naming that fails is neither repeated nor followed by
  // abandonOutput; a second call just returns failure_.
  parts_->named = true;
  return nameWrittenOutput(parts_->output);
}

}  // namespace maskpair
