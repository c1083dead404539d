#include "platform/output_stream.h"

#include "platform/output_folder.h"

namespace maskpair {

// Windows writes each output whole, flushed and moved into place, so no stream ever
// starts and every bitmap is saved in one piece. (The methods keep the shared header's
// form, which the Linux layer fills with state.)
struct OutputStream::File {};

OutputStream::OutputStream() = default;
OutputStream::~OutputStream() = default;

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool OutputStream::start(const OutputFolder& /*folder*/, const char* /*name*/) {
  return false;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool OutputStream::started() const {
  return false;
}

void OutputStream::sendAt(std::uint64_t /*offset*/, ByteSpan /*bytes*/) noexcept {}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool OutputStream::writeAt(std::uint64_t /*offset*/, ByteSpan /*bytes*/) {
  return false;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
WrittenFile OutputStream::finish(std::uint64_t /*size*/) {
  return WrittenFile(FileWriteOutcome::WriteFailed);
}

}  // namespace maskpair
