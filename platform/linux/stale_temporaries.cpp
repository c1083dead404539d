#include "platform/linux/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

constexpr char kPrefix[] = ".maskpair-";
constexpr char kSuffix[] = ".tmp";

// Reads the decimal number at `text` up to `end`; false unless it is one, without a
// sign or a leading zero, and fits `limit`.
bool parseNumber(const char* text, const char* end, unsigned long limit, unsigned long& value) {
  if (text == end || (*text == '0' && end - text > 1)) return false;
  value = 0;
  for (const char* digit = text; digit != end; ++digit) {
    if (*digit < '0' || *digit > '9') return false;
    const auto next = static_cast<unsigned long>(*digit - '0');
    if (value > (limit - next) / 10) return false;
    value = value * 10 + next;
  }
  return true;
}

// The process id in a temporary's name, or 0 when `name` is no temporary's name.
pid_t runOfTemporary(const char* name) {
  const std::size_t length = std::strlen(name);
  const std::size_t prefix = sizeof kPrefix - 1;
  const std::size_t suffix = sizeof kSuffix - 1;
  if (length <= prefix + suffix || std::strncmp(name, kPrefix, prefix) != 0 ||
      std::strcmp(name + length - suffix, kSuffix) != 0) {
    return 0;
  }
  const char* pidStart = name + prefix;
  const char* end = name + length - suffix;
  const char* dash =
      static_cast<const char*>(std::memchr(pidStart, '-', static_cast<std::size_t>(end - pidStart)));
  unsigned long pid = 0;
  unsigned long counter = 0;
  if (dash == nullptr || !parseNumber(pidStart, dash, INT_MAX, pid) || pid == 0 ||
      !parseNumber(dash + 1, end, UINT_MAX, counter)) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

bool processIsGone(pid_t pid) {
  // EPERM: somebody else's process, alive.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void removeIfStale(int directoryFd, const char* name) {
  const pid_t run = runOfTemporary(name);
  if (run == 0 || run == ::getpid()) return;
  struct stat named {};
  if (::fstatat(directoryFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  const UniqueFd file(::openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!file || ::fstat(file.get(), &opened) != 0 || !sameFile(named, opened)) return;
  // The order matters: the mark first, so that no other run clears the name away
  // meanwhile; then the run, which can only be looked at once the file is in hand
  // (the process that made this file had this id); then the name once more.
  if (!markAsBeingWritten(file.get())) return;
  if (opened.st_size == 0 || !processIsGone(run)) return;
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
      if (runOfTemporary(entry->d_name) != 0) names.emplace_back(entry->d_name);
    }
  } catch (...) {
    names.clear();  // no memory for the list: nothing is cleared away this time
  }
  ::closedir(folder);
  for (const std::string& name : names) removeIfStale(directoryFd, name.c_str());
}

}  // namespace maskpair
