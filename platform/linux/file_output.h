#pragma once
// Writing one output file so that it is either whole or not there at all.

#include <initializer_list>

#include "platform/file_output.h"

namespace maskpair {

// Writes the parts, in order, as the file `name` in the folder `directoryFd`
// (AT_FDCWD for the current folder), with mode 0666 less the umask. The bytes go to
// a file without a name (or, where the file system has none, a hidden temporary one
// that every signal which would end the program removes), which takes the place of
// `name` only once it is complete and on the disk: an existing good file is never
// lost to a failed write, a kill or a crash, and no partial file is left under
// `name`. A read-only file (for root too: one whose mode lets nobody write it) or a
// folder of that name is left alone (CannotCreate).
FileWriteOutcome writeFileReplacing(int directoryFd, const char* name,
                                    std::initializer_list<ByteSpan> parts) noexcept;

}  // namespace maskpair
