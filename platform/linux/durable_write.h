#pragma once
// Writing a file's bytes so that a name given to the file afterwards survives a
// crash only together with them.

#include <initializer_list>

#include "platform/file_output.h"

namespace maskpair {

// Writes the parts, in order, to the new file `fd`, and returns once they are on the
// disk in the sense that matters for a rename that follows: after a crash, a name
// committed later can only lead to all of these bytes. False on any write error,
// including one that the disk reports only when the bytes reach it.
bool writeDurably(int fd, std::initializer_list<ByteSpan> parts) noexcept;

}  // namespace maskpair
