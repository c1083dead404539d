#pragma once
// An output file written in stretches, in any order, while its contents are still
// being made, so that the device takes the first stretches while the rest is made.

#include <cstdint>
#include <memory>

#include "platform/file_output.h"
#include "platform/written_file.h"

namespace maskpair {

class OutputFolder;

class OutputStream {
 public:
  OutputStream();
  // A stream never finished leaves nothing behind.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Starts the file `name` in `folder`; false when it cannot be started here (the
  // system has no way, or the name is refused), and nothing is left behind.
  bool start(const OutputFolder& folder, const char* name);
  bool started() const;

  // Has `bytes` written at `offset` and sent on to the device while the caller goes
  // on; they must stay as they are until writeAt or finish returns.
  void sendAt(std::uint64_t offset, ByteSpan bytes) noexcept;

  // Writes `bytes` at `offset` and sends them on to the device, once everything sent
  // before is written. False on an error, of these or of those sent before; the
  // stream is then given up.
  bool writeAt(std::uint64_t offset, ByteSpan bytes);

  // The file, now `size` bytes long and complete, to take its name through a namer,
  // once everything sent is written (a failure when something was not).
  WrittenFile finish(std::uint64_t size);

  struct File;  // how the system holds the file

 private:
  friend class OutputFolder;
  std::unique_ptr<File> file_;
};

}  // namespace maskpair
