#pragma once
// The folder that output files are written into.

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

  // Writes the parts, in order, as the file `name` in this folder, to take that name
  // through a namer (or how writing failed): either whole or not at all. The parts
  // may be released as soon as this returns.
  WrittenFile writeFile(const char* name, std::initializer_list<ByteSpan> parts) const;

  // Starts `stream` as the file `name` in this folder (see OutputStream::start).
  bool startStream(const char* name, OutputStream& stream) const;

 private:
  struct Place;  // how the system names the folder
  std::unique_ptr<Place> place_;
  OutputFolderOutcome outcome_ = OutputFolderOutcome::Ready;
};

}  // namespace maskpair
