#include "platform/linux/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

constexpr char kPrefix[] = ".maskpair-";
constexpr char kSuffix[] = ".tmp";

// Whether `text` to `end` is one decimal number without a sign or a leading zero
// that fits `Number`.
template <typename Number>
bool isNumber(const char* text, const char* end) {
  if (text == end || (*text == '0' && end - text > 1)) return false;
  Number value{};
  const std::from_chars_result read = std::from_chars(text, end, value);
  return read.ec == std::errc() && read.ptr == end;
}

// Whether `name` is a temporary's name: kTemporaryNameFormat with a process id above 0.
bool isTemporaryName(const char* name) {
  const std::size_t length = std::strlen(name);
  const std::size_t prefix = sizeof kPrefix - 1;
  const std::size_t suffix = sizeof kSuffix - 1;
  if (length <= prefix + suffix || std::strncmp(name, kPrefix, prefix) != 0 ||
      std::strcmp(name + length - suffix, kSuffix) != 0) {
    return false;
  }
  const char* pidStart = name + prefix;
  const char* end = name + length - suffix;
  const char* dash =
      static_cast<const char*>(std::memchr(pidStart, '-', static_cast<std::size_t>(end - pidStart)));
  return dash != nullptr && *pidStart != '0' && isNumber<pid_t>(pidStart, dash) &&
         isNumber<unsigned>(dash + 1, end);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void removeIfStale(int directoryFd, const char* name) {
  struct stat named {};
  if (::fstatat(directoryFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  const UniqueFd file(::openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!file || ::fstat(file.get(), &opened) != 0 || !sameFile(named, opened)) return;
  // The mark says it all, whatever process id the name holds (that of a run in
  // another PID namespace, or this one's own as every first process of a container
  // has): a live run holds it on each of its temporaries, this one included.
  if (!markAsBeingWritten(file.get())) return;
  struct stat now {};
  if (::fstatat(directoryFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, opened)) return;
  ::unlinkat(directoryFd, name, 0);
}

}  // namespace

bool markAsBeingWritten(int fd) noexcept {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void removeStaleTemporaries(int directoryFd) noexcept {
  const int listed = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* folder = ::fdopendir(listed);
  if (folder == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> names;
  try {
    while (const dirent* entry = ::readdir(folder)) {
      if (isTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
    }
  } catch (...) {
    names.clear();  // no memory for the list: nothing is cleared away this time
  }
  ::closedir(folder);
  for (const std::string& name : names) removeIfStale(directoryFd, name.c_str());
}

}  // namespace maskpair
