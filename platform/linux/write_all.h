#pragma once
// Writing bytes to a descriptor until they are all out.

#include <cstdint>
#include <initializer_list>

#include "platform/file_output.h"

namespace maskpair {

// Writes the parts in order, continuing short writes and retrying interrupted ones;
// on a descriptor that another program left non-blocking, waits until it takes more
// rather than drop what it refused for now. Returns false on the first error, or when
// there are more than eight parts.
bool writeAll(int fd, std::initializer_list<ByteSpan> parts) noexcept;

// Writes `bytes` at `offset` of the file, leaving its position alone, continuing and
// retrying as writeAll does.
bool writeAllAt(int fd, std::uint64_t offset, ByteSpan bytes) noexcept;

}  // namespace maskpair
