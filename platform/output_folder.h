#pragma once
// The folder that output files are written into.

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/file_output.h"
#include "platform/output_stream.h"
#include "platform/written_file.h"

namespace maskpair {

enum class OutputFolderOutcome {
  Ready,         // files can be written into the folder
  CannotCreate,  // the folder is missing and cannot be made
  CannotEnter,   // something of that name is there but is not a folder that can be used
};

// What OutputFolder does with a folder that is not there yet.
enum class MissingFolder { Create, Refuse };

class OutputFolder {
 public:
  // The folder `name` of the current folder, made first when it is missing (or, with
  // MissingFolder::Refuse, taken as CannotCreate). The current folder itself never
  // changes, so there is no way back to get wrong.
  explicit OutputFolder(const char* name, MissingFolder missing = MissingFolder::Create);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  OutputFolderOutcome outcome() const { return outcome_; }

  // The bytes that files written here may still take on its disk now (0 where that
  // cannot be told).
  std::uint64_t freeBytes() const noexcept;

  // Writes the parts, in order, as the file `name` in this folder, to take that name
  // through a namer (or how writing failed): either whole or not at all. The parts
  // may be released as soon as this returns.
  WrittenFile writeFile(const char* name, std::initializer_list<ByteSpan> parts) const;

  // The file `name` in this folder started as a stream; none where it cannot be
  // started so (the system has no way: Windows writes each output whole; or the name
  // is refused), and nothing is then left behind.
  std::unique_ptr<OutputStream> startStream(const char* name) const;

 private:
  struct Place;  // how the system names the folder
  std::unique_ptr<Place> place_;
  OutputFolderOutcome outcome_ = OutputFolderOutcome::Ready;
};

}  // namespace maskpair
