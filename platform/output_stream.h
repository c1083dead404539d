#pragma once
// An output file written in stretches, in any order, while its contents are still
// being made, so that the device takes the first stretches while the rest is made.
// OutputFolder::startStream starts one where the system has a way to.

#include <cstdint>

#include "platform/file_output.h"
#include "platform/written_file.h"

namespace maskpair {

class OutputStream {
 public:
  // A stream never finished leaves nothing behind.
  virtual ~OutputStream() = default;

  // Has `bytes` written at `offset` and sent on to the device while the caller goes
  // on; they must stay as they are until writeAt or finish returns.
  virtual void sendAt(std::uint64_t offset, ByteSpan bytes) noexcept = 0;

  // Writes `bytes` at `offset` and sends them on to the device, once everything sent
  // before is written. False on an error, of these or of those sent before; the
  // stream is then given up.
  virtual bool writeAt(std::uint64_t offset, ByteSpan bytes) = 0;

  // The file, now `size` bytes long and complete, to take its name through a namer,
  // once everything sent is written (a failure when something was not).
  virtual WrittenFile finish(std::uint64_t size) = 0;
};

}  // namespace maskpair
