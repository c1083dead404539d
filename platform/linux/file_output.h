#pragma once
// Writing one output file so that it is either whole or not there at all.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/file_output.h"
#include "platform/linux/durable_write.h"
#include "platform/linux/interrupt_cleanup.h"
#include "platform/linux/unique_fd.h"
#include "platform/written_file.h"

namespace maskpair {

// An output folder, open, shared by the folder's OutputFolder and by every output on
// its way there, so that the folder is opened once for a batch, not once per file.
struct OutputDirectory {
  UniqueFd fd;
  Durability durability = Durability::DataSync;  // of the files written there
};
using SharedDirectory = std::shared_ptr<const OutputDirectory>;

// The folder `name` of the current folder, open (or none, errno telling why), read
// for how its files reach the device.
SharedDirectory openOutputDirectory(const char* name);

// One output whose bytes are all written and that has yet to reach the device and
// take its name.
struct WrittenOutput {
  UniqueFd file;
  SharedDirectory folder;  // the output folder, held until the output has its name
  std::string name;        // the name it is to take
  bool replacing = false;  // a file of that name was there when writing began
  Durability durability = Durability::DataSync;
  std::size_t bytes = 0;
  std::size_t cachedBytes = 0;  // of them, in the page cache still: not yet on the device
  // Where the file system has no files without a name: the hidden name it was
  // written under, which an interrupt removes. Empty for a file without a name.
  char temporaryName[RemoveOnInterrupt::kMaxName] = {};
  RemoveOnInterrupt removal;
  UniqueFd mark;  // keeps the named temporary marked as being written until its rename
};

// How WrittenFile holds a Linux output.
struct WrittenFile::Parts {
  WrittenOutput output;
  bool named = false;  // takeName has been: nothing is left to give up
};

// `written`, complete, as a file to hand to a namer.
WrittenFile writtenFileOf(WrittenOutput&& written) noexcept;

// Writes the parts, in order, into a new file in `folder` with mode 0666 less the umask, which
// nameWrittenOutput then puts in the place of `name`. The bytes go to a file without a name (or, where the
// file system has none, a hidden temporary one that every signal which would end the
// program removes). A read-only file (for root too: one whose mode lets nobody write
// it) or a folder of that name is left alone (CannotCreate). On any failure nothing
// is left behind.
FileWriteOutcome writeOutput(const SharedDirectory& folder, const char* name,
                             std::initializer_list<ByteSpan> parts, WrittenOutput& written) noexcept;

// The first half of writeOutput: the new file, still empty, in `written`.
FileWriteOutcome openOutput(const SharedDirectory& folder, const char* name, WrittenOutput& written) noexcept;

// Gives up an output opened or written but not yet named: nothing of it is left.
void abandonOutput(WrittenOutput& written) noexcept;

// Waits until the bytes of `written` are on the disk, then gives it its name in one
// step, and closes it: an existing good file is never lost to a failed write, a kill
// or a crash, and no partial file is left under the name. Meant for a thread that
// blocks the signals above; an interrupt that is ending the program stops it here
// for good, before it gives a name.
FileWriteOutcome nameWrittenOutput(WrittenOutput& written) noexcept;

}  // namespace maskpair
