#pragma once
// An output file whose bytes are all written and that has yet to take its name, or
// how writing it failed. It takes its name through an OutputNamer; one given up
// before then leaves nothing of itself behind.

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/file_output.h"

namespace maskpair {

class WrittenFile {
 public:
  struct Parts;  // how the system holds the file
  // Gives up a file that never took its name, leaving nothing of it, and lets go of it.
  struct GiveUp {
    void operator()(Parts* parts) const noexcept;
  };
  using Holder = std::unique_ptr<Parts, GiveUp>;

  // No file: writing it failed so (by default, it was never written).
  WrittenFile() noexcept = default;
  explicit WrittenFile(FileWriteOutcome failure) noexcept : failure_(failure) {}
  explicit WrittenFile(Holder parts) noexcept : parts_(std::move(parts)) {}

  bool written() const { return parts_ != nullptr; }
  // How writing failed, when nothing was written.
  FileWriteOutcome failure() const { return failure_; }

  // The system's steps to its name, which the namer takes on a thread of its own.
  // Its bytes not yet safe on the disk, what a crash could still cost.
  std::size_t bytesAtRisk() const noexcept;
  // Sets its bytes on their way to the disk, so that the disk works on several
  // files while the namer waits for the first.
  void startToTheDisk() noexcept;
  // Waits until its bytes are on the disk, then puts it in the place of its name in
  // one step: an older file of that name is never lost to a failure, a kill or a
  // crash. Once only; the file is closed after it.
  FileWriteOutcome takeName() noexcept;

  Parts* parts() { return parts_.get(); }

 private:
  Holder parts_;
  FileWriteOutcome failure_ = FileWriteOutcome::WriteFailed;
};

}  // namespace maskpair
