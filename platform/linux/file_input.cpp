#include "platform/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_image_reader.h"
#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

// Reads exactly `count` bytes; false on an error or when the file ends first (it
// shrank since it was measured).
bool readExactly(int fd, std::uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, destination + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

FileReadOutcome readWholeFile(const char* name, const FileStartTest& startTest, FileImage& image) noexcept {
  // O_NONBLOCK keeps a FIFO from holding the batch up at open; fstat then turns
  // it, and everything else that is not a plain file, away before any read.
  UniqueFd file(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return FileReadOutcome::CannotOpen;

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return FileReadOutcome::CannotRead;
  if (!S_ISREG(status.st_mode)) return FileReadOutcome::NotRegular;
  if (status.st_size < 0) return FileReadOutcome::CannotRead;
  const auto size = static_cast<std::size_t>(status.st_size);

  return readStartThenRest(size, startTest, image, [&file](std::uint8_t* destination, std::size_t count) {
    return readExactly(file.get(), destination, count);
  });
}

}  // namespace maskpair
