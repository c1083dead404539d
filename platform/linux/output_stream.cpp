#include "platform/output_stream.h"

#include "platform/linux/output_namer.h"
#include "platform/linux/output_stream_file.h"
#include "platform/output_folder.h"

namespace maskpair {

OutputStream::OutputStream() = default;
OutputStream::~OutputStream() = default;

bool OutputStream::start(const OutputFolder& folder, const char* name) {
  return folder.startStream(name, *this);
}

bool OutputStream::started() const {
  return file_ != nullptr;
}

bool OutputStream::writeAt(std::uint64_t offset, ByteSpan bytes) {
  if (!file_) return false;
  if (writeAtSending(file_->written.file.get(), offset, bytes, file_->written.durability)) return true;
  file_.reset();
  return false;
}

OutputTicket OutputStream::finish(std::uint64_t size, OutputsInFlight& inFlight) {
  if (!file_) return inFlight.settled(FileWriteOutcome::WriteFailed);
  file_->written.bytes = static_cast<std::size_t>(size);
  const OutputTicket ticket = inFlight.namer().add(std::move(file_->written));
  file_.reset();
  return ticket;
}

}  // namespace maskpair
