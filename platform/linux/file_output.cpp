#include "platform/linux/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/unique_fd.h"
#include "platform/linux/write_all.h"

namespace maskpair {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// Replacing by rename would also replace a file the user made read-only, which a
// plain overwrite refuses; keep that refusal.
bool existingTargetRefuses(int directoryFd, const char* name) {
  struct stat status {};
  if (::fstatat(directoryFd, name, &status, 0) != 0) return false;  // nothing there yet
  if (S_ISDIR(status.st_mode)) return true;
  return ::faccessat(directoryFd, name, W_OK, AT_EACCESS) != 0;
}

int createTemporary(int directoryFd, char (&tempName)[64]) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::snprintf(tempName, sizeof tempName, ".maskpair-%ld-%u.tmp", static_cast<long>(::getpid()),
                  counter++);
    int fd = ::openat(directoryFd, tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Puts the complete temporary file in the place of `name`. An older file there is
// swapped out in one step and then removed, rather than renamed over: renaming over
// it makes ext4 allocate and start writing the new file's blocks on the spot, which
// costs as much as the write itself.
bool moveOver(int directoryFd, const char* tempName, const char* name) {
  if (::renameat2(directoryFd, tempName, directoryFd, name, RENAME_EXCHANGE) != 0) {
    // No file of that name yet, or a file system that cannot swap.
    return ::renameat(directoryFd, tempName, directoryFd, name) == 0;
  }
  if (::unlinkat(directoryFd, tempName, 0) == 0) return true;  // the older file, now under tempName
  // A folder made under the name meanwhile, which renaming over it would have
  // refused: put it back and leave it be.
  ::renameat2(directoryFd, tempName, directoryFd, name, RENAME_EXCHANGE);
  return false;
}

}  // namespace

FileWriteOutcome writeFileReplacing(int directoryFd, const char* name,
                                    std::initializer_list<ByteSpan> parts) noexcept {
  if (existingTargetRefuses(directoryFd, name)) return FileWriteOutcome::CannotCreate;

  char tempName[64];
  UniqueFd file(createTemporary(directoryFd, tempName));
  if (!file) return FileWriteOutcome::CannotCreate;

  bool whole = writeAll(file.get(), parts);
  whole = file.close() && whole;
  if (whole && moveOver(directoryFd, tempName, name)) return FileWriteOutcome::Written;
  ::unlinkat(directoryFd, tempName, 0);
  return FileWriteOutcome::WriteFailed;
}

}  // namespace maskpair
