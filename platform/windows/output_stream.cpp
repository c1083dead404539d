#include "platform/output_stream.h"

#include "platform/output_folder.h"

namespace maskpair {

// Windows writes each output whole, flushed and moved into place, so no stream ever
// starts and every bitmap is saved in one piece.
struct OutputStream::File {};

OutputStream::OutputStream() = default;
OutputStream::~OutputStream() = default;

bool OutputStream::start(const OutputFolder& /*folder*/, const char* /*name*/) {
  return false;
}

bool OutputStream::started() const {
  return false;
}

void OutputStream::sendAt(std::uint64_t /*offset*/, ByteSpan /*bytes*/) noexcept {}

bool OutputStream::writeAt(std::uint64_t /*offset*/, ByteSpan /*bytes*/) {
  return false;
}

OutputTicket OutputStream::finish(std::uint64_t /*size*/, OutputsInFlight& inFlight) {
  return inFlight.endedWith(FileWriteOutcome::WriteFailed);
}

}  // namespace maskpair
