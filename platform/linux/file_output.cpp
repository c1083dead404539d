#include "platform/linux/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/durable_write.h"
#include "platform/linux/interrupt_cleanup.h"
#include "platform/linux/stale_temporaries.h"
#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

constexpr int kTemporaryNameAttempts = 100;

enum class Target { Absent, Present, Refuses };

// Replacing by rename would also replace a file the user made read-only, which a
// plain overwrite refuses; keep that refusal. Root passes every access check, so a
// file whose mode lets nobody write it is refused by its mode as well.
Target examineTarget(int directoryFd, const char* name) {
  struct stat status {};
  if (::fstatat(directoryFd, name, &status, 0) != 0) return Target::Absent;
  if (S_ISDIR(status.st_mode)) return Target::Refuses;
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Target::Refuses;
  if (::faccessat(directoryFd, name, W_OK, AT_EACCESS) != 0) return Target::Refuses;
  return Target::Present;
}

void nextTemporaryName(char (&tempName)[RemoveOnInterrupt::kMaxName]) {
  static unsigned counter = 0;
  std::snprintf(tempName, sizeof tempName, kTemporaryNameFormat, static_cast<long>(::getpid()), counter++);
}

// Gives the unnamed file `fd` the name `name`; fails with EEXIST when the name is taken.
bool linkUnnamed(int fd, int directoryFd, const char* name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, path, directoryFd, name, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc (a chroot, a bare container): the descriptor itself, which kernels
  // before 6.10 let only a privileged process name; then a named temporary is used.
  return ::linkat(fd, "", directoryFd, name, AT_EMPTY_PATH) == 0;
}

enum class Naming { Done, Failed, Impossible };

// Puts the complete unnamed file in the place of `name`. Linking over an existing
// file is not possible, so over one it goes through a temporary name, which an
// interrupt removes, and a rename.
Naming nameUnnamed(int fd, int directoryFd, const char* name, Target target) {
  if (target == Target::Absent) {
    if (linkUnnamed(fd, directoryFd, name)) return Naming::Done;
    if (errno != EEXIST) return errno == ENOENT || errno == EPERM ? Naming::Impossible : Naming::Failed;
  }
  // Marked before it has the temporary name, so that a later run never takes it for
  // one that a kill left behind. Nobody else has this file yet.
  markAsBeingWritten(fd);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    char tempName[RemoveOnInterrupt::kMaxName];
    nextTemporaryName(tempName);
    RemoveOnInterrupt removal(directoryFd, tempName);
    if (!linkUnnamed(fd, directoryFd, tempName)) {
      if (errno == EEXIST) continue;
      return errno == ENOENT || errno == EPERM ? Naming::Impossible : Naming::Failed;
    }
    if (::renameat(directoryFd, tempName, directoryFd, name) == 0) return Naming::Done;
    ::unlinkat(directoryFd, tempName, 0);
    return Naming::Failed;
  }
  return Naming::Failed;
}

// Where the file system has no unnamed files: the bytes go to a hidden named file,
// which an interrupt removes, and that is renamed over the target.
FileWriteOutcome writeThroughNamedTemporary(int directoryFd, const char* name,
                                            std::initializer_list<ByteSpan> parts) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    char tempName[RemoveOnInterrupt::kMaxName];
    nextTemporaryName(tempName);
    // Armed before the file exists, so that no moment leaves it behind.
    RemoveOnInterrupt removal(directoryFd, tempName);
    UniqueFd file(::openat(directoryFd, tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) {
      if (errno == EEXIST) continue;
      return FileWriteOutcome::CannotCreate;
    }
    // Marked before it has a byte, so that a later run never takes it for one that a
    // kill left behind; somebody who holds it already gets it back empty.
    if (!markAsBeingWritten(file.get()) && errno == EWOULDBLOCK) {
      file.reset();
      ::unlinkat(directoryFd, tempName, 0);
      continue;
    }
    // The mark belongs to the open file, which this copy keeps open past the checked
    // close, until the rename.
    const UniqueFd mark(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    bool whole = writeDurably(file.get(), parts);
    whole = file.close() && whole;
    if (whole && ::renameat(directoryFd, tempName, directoryFd, name) == 0) return FileWriteOutcome::Written;
    ::unlinkat(directoryFd, tempName, 0);
    return FileWriteOutcome::WriteFailed;
  }
  return FileWriteOutcome::CannotCreate;
}

// Old kernels say EISDIR, file systems without unnamed files EOPNOTSUPP, some EINVAL.
bool unnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

FileWriteOutcome writeFileReplacing(int directoryFd, const char* name,
                                    std::initializer_list<ByteSpan> parts) noexcept {
  const Target target = examineTarget(directoryFd, name);
  if (target == Target::Refuses) return FileWriteOutcome::CannotCreate;

  // Until it is complete the file has no name, so nothing of it can outlive a kill.
  UniqueFd file(::openat(directoryFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!file) {
    if (unnamedFilesUnsupported(errno)) return writeThroughNamedTemporary(directoryFd, name, parts);
    return FileWriteOutcome::CannotCreate;
  }
  // Renaming a file whose bytes are still only in memory lets a crash leave the name
  // on an empty file, or on one full of zeros.
  if (!writeDurably(file.get(), parts)) return FileWriteOutcome::WriteFailed;
  switch (nameUnnamed(file.get(), directoryFd, name, target)) {
    case Naming::Done: return FileWriteOutcome::Written;
    case Naming::Failed: return FileWriteOutcome::WriteFailed;
    case Naming::Impossible: break;
  }
  file.reset();
  return writeThroughNamedTemporary(directoryFd, name, parts);
}

}  // namespace maskpair
