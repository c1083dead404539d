#pragma once
// Reading from a descriptor that another program may have made non-blocking.

#include <sys/types.h>

#include <cstddef>

namespace maskpair {

// read(2) as on a blocking descriptor, whatever its flags: when the descriptor is
// non-blocking and has nothing yet, waits until it has. Interrupted calls are
// retried. Returns the bytes read, 0 at end of input, -1 on an error.
ssize_t readWaiting(int fd, void* buffer, std::size_t size) noexcept;

}  // namespace maskpair
