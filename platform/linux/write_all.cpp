/*
 * Pushes bytes out in loops that resume after a short write, an interrupting signal or a full
 * non-blocking descriptor. Any other error, or a write that takes nothing, ends them with false,
 * and what was written before that stays written.
 */
#include "platform/linux/write_all.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace maskpair {
namespace {

constexpr int kMaxParts = 8;

// After EAGAIN: waits until `fd` takes bytes again; false when it never will.
bool waitUntilWritable(int fd) noexcept {
  pollfd ready{fd, POLLOUT, 0};
  for (;;) {
    const int got = ::poll(&ready, 1, -1);
    // An error or hang-up also counts as ready, since the retried write then reports it; POLLNVAL
    // means the descriptor is not open.
    if (got > 0) return (ready.revents & POLLNVAL) == 0;
    if (got < 0 && errno != EINTR) return false;
  }
}

bool mustWait(int fd) noexcept {
  // Reads errno, so nothing may come between the failed write and this call.
  return (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable(fd);
}

}  // namespace

bool writeAll(int fd, std::initializer_list<ByteSpan> parts) noexcept {
  iovec vectors[kMaxParts];
  int count = 0;
  for (const ByteSpan& part : parts) {
    // Empty parts take no slot of the eight, and with nothing but empty parts the result is true
    // without a write.
    if (part.size == 0) continue;
    if (count == kMaxParts) return false;
    vectors[count++] = {const_cast<std::uint8_t*>(part.data), part.size};
  }
  iovec* next = vectors;
  while (count > 0) {
    ssize_t written = ::writev(fd, next, count);
    if (written < 0 && (errno == EINTR || mustWait(fd))) continue;
    if (written <= 0) return false;
    // A short write is continued from where it stopped.
    auto left = static_cast<std::size_t>(written);
    // Parts of 10 and 20 bytes with 15 written: the first is passed over, the second goes on 5
    // bytes in with 15 left.
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return true;
}

bool writeAllAt(int fd, std::uint64_t offset, ByteSpan bytes) noexcept {
  for (std::size_t done = 0; done < bytes.size;) {
    const ssize_t written =
        ::pwrite(fd, bytes.data + done, bytes.size - done, static_cast<off_t>(offset + done));
    if (written < 0 && (errno == EINTR || mustWait(fd))) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace maskpair
