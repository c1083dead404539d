#include "platform/linux/read_waiting.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace maskpair {

ssize_t readWaiting(int fd, void* buffer, std::size_t size) noexcept {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // The flag belongs to the open file, which the parent shares: it is waited out
    // here rather than cleared, so that nobody else's reading changes.
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

}  // namespace maskpair
