#include "platform/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/linux/unique_fd.h"

namespace maskpair {
FileReadOutcome readWholeFile(const char* name, FileImage& image) noexcept {
  // O_NONBLOCK keeps a FIFO from holding the batch up at open; fstat then turns
  // it, and everything else that is not a plain file, away before any read.
  UniqueFd file(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return FileReadOutcome::CannotOpen;

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return FileReadOutcome::CannotRead;
  if (!S_ISREG(status.st_mode)) return FileReadOutcome::NotRegular;
  if (status.st_size < 0) return FileReadOutcome::CannotRead;

  const auto size = static_cast<std::size_t>(status.st_size);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!bytes) return FileReadOutcome::OutOfMemory;

  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(file.get(), bytes.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return FileReadOutcome::CannotRead;  // an error, or the file shrank
    done += static_cast<std::size_t>(got);
  }
  image.bytes = std::move(bytes);
  image.size = size;
  return FileReadOutcome::Read;
}

}  // namespace maskpair
