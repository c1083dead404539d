/*
 * Captures the state of files on disk: a stamp of metadata, a hash of the content, or the whole
 * content of a small file. The two readers check type on the open descriptor, so the file checked
 * is the file read. File times and the wall clock pass through one conversion, which makes them
 * comparable.
 */
#include "platform/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/content_hash.h"
#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

std::int64_t nanoseconds(const timespec& time) {
  // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// On the stack: a buffer of a megabyte would be mapped and unmapped for every file.
constexpr std::size_t kHashBufferBytes = std::size_t{64} << 10;

}  // namespace

FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  struct stat status {};
  // stat follows symbolic links, so a link is stamped as its target; a failure or a non-regular
  // file returns the stamp as constructed.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return stamp;
  stamp.present = true;
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.modified = nanoseconds(status.st_mtim);
  stamp.changed = nanoseconds(status.st_ctim);
  stamp.identity = status.st_ino;
  return stamp;
}

bool hashFileBytes(const std::string& path, std::uint64_t& hash) {
  // A FIFO or a device is never opened as it would block or never end: regular files only.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  unsigned char buffer[kHashBufferBytes];
  ContentHash content;
  if (!content.ready()) return false;
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, kHashBufferBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    content.add(buffer, static_cast<std::size_t>(got));
  }
  // Assigned only after end of file, so a failed call leaves the caller's value untouched.
  hash = content.value();
  return true;
}

SmallFileRead readSmallFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  // O_NOFOLLOW makes a symbolic link at the end of the path Refused, whereas hashFileBytes follows
  // it.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!file) return errno == ENOENT ? SmallFileRead::Absent : SmallFileRead::Refused;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > maxBytes) {
    return SmallFileRead::Refused;
  }
  try {
    bytes.resize(static_cast<std::size_t>(status.st_size));
  } catch (...) {
    return SmallFileRead::Refused;
  }
  std::size_t have = 0;
  // Bytes appended after fstat are not read; an empty file skips the loop and counts as Read.
  while (have < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return SmallFileRead::Refused;  // cut short while it was read: no file to trust
    have += static_cast<std::size_t>(got);
  }
  return SmallFileRead::Read;
}

bool removeFile(const std::string& path) {
  // Removes a symbolic link itself, not its target; an absent file gives false.
  return ::unlink(path.c_str()) == 0;
}

std::int64_t wallClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

}  // namespace maskpair
