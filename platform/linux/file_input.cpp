#include "platform/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace maskpair {
namespace {

// How long a file under a lease (an NFS server's delegation, Samba's oplock) is waited
// for: its holder is told to let go by the first open, as a blocking open would tell
// it, and most let go at once; the kernel itself breaks a lease after 45 s.
constexpr std::chrono::seconds kLeaseWait{45};

// Opens `name` without waiting for a FIFO's writer; waits for a lease to be let go.
int openWithoutBlocking(const char* name) {
  const auto giveUp = std::chrono::steady_clock::now() + kLeaseWait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) return fd;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

FileReadOutcome InputFile::open(const char* name) noexcept {
  // stat opens nothing: a FIFO, a device or a socket is turned away before an open
  // could act on it.
  struct stat named {};
  if (::stat(name, &named) != 0) return FileReadOutcome::CannotOpen;
  if (!S_ISREG(named.st_mode)) return FileReadOutcome::NotRegular;

  // Should the name have become a FIFO since, O_NONBLOCK keeps the open from waiting
  // for a writer, and fstat turns it away before any read.
  const int fd = openWithoutBlocking(name);
  if (fd < 0) return FileReadOutcome::CannotOpen;
  handle_ = fd;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return FileReadOutcome::CannotRead;
  if (!S_ISREG(opened.st_mode)) return FileReadOutcome::NotRegular;
  sizeHint_ = static_cast<std::uint64_t>(opened.st_size);
  return FileReadOutcome::Opened;
}

// NOLINTNEXTLINE(readability-make-member-function-const): reading moves the file on
std::ptrdiff_t InputFile::read(std::uint8_t* destination, std::size_t count) noexcept {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), destination, count);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace maskpair
