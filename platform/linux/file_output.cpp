#include "platform/linux/file_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/linux/stale_temporaries.h"
#include "platform/linux/write_all.h"

namespace maskpair {
namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr std::size_t kCopyBufferBytes = std::size_t{1} << 20;

enum class Target { Absent, Present, Refuses };

// Whether `directoryFd` is a folder that has been removed: nothing can be made there.
bool folderRemoved(int directoryFd) {
  struct stat folder {};
  return ::fstat(directoryFd, &folder) == 0 && folder.st_nlink == 0;
}

// A failure in a folder that was removed meanwhile ("rm -r out" during a batch) is
// told apart: the caller may write the output again into the folder made in its place.
FileWriteOutcome orFolderGone(FileWriteOutcome outcome, int directoryFd) {
  return outcome != FileWriteOutcome::Written && folderRemoved(directoryFd) ? FileWriteOutcome::FolderGone
                                                                            : outcome;
}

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

// Both the thread that writes and the one that names take these names.
void nextTemporaryName(char (&tempName)[RemoveOnInterrupt::kMaxName]) {
  static std::atomic<unsigned> counter{0};
  static const long process = ::getpid();  // asked once: the tool never forks to write
  std::snprintf(tempName, sizeof tempName, kTemporaryNameFormat, process, counter.fetch_add(1));
}

// A naming step that an interrupt has overtaken: the program is about to end with
// the signal, and nothing may be named before it does.
[[noreturn]] void waitForTheEnd() {
  for (;;) ::pause();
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
Naming nameUnnamed(int fd, int directoryFd, const char* name, bool replacing) {
  NamingStep step;
  if (!step.permitted()) waitForTheEnd();
  if (!replacing) {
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

// Whether `name` in `directoryFd` is the file `fd`.
bool stillNamed(int directoryFd, const char* name, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::fstatat(directoryFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Makes the hidden file that stands in for a file without a name, armed for removal
// before it exists, so that no moment leaves it behind.
UniqueFd createNamedTemporary(int directoryFd, WrittenOutput& written) {
  // A step an interrupt waits for, as naming is: files of pictures converted side by
  // side are made on other threads, and none may appear once it has cleared them away.
  NamingStep step;
  if (!step.permitted()) waitForTheEnd();
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    nextTemporaryName(written.temporaryName);
    written.removal = RemoveOnInterrupt(directoryFd, written.temporaryName);
    UniqueFd file(
        ::openat(directoryFd, written.temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file && errno == EEXIST) continue;
    if (!file) {
      written.removal.disarm();
      return file;
    }
    // Marked before it has a byte. Between its making and its mark another run may
    // take it for one a kill left behind, and clear it away: then it holds the mark
    // (and lets go of it after the name is gone), or the name leads elsewhere once the
    // mark is here. Either way another name is taken; from here on it is safe.
    if (!markAsBeingWritten(file.get())) {
      if (errno == EWOULDBLOCK) {
        file.reset();
        ::unlinkat(directoryFd, written.temporaryName, 0);
        continue;
      }
      // No locks on this file system: nobody clears temporaries away there either.
    } else if (!stillNamed(directoryFd, written.temporaryName, file.get())) {
      file.reset();
      continue;
    }
    // The mark belongs to the open file, which this copy keeps open past the checked
    // close, until the rename.
    written.mark.reset(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    return file;
  }
  written.removal.disarm();
  errno = EEXIST;
  return UniqueFd();
}

void removeNamedTemporary(WrittenOutput& written) {
  ::unlinkat(written.folder->fd.get(), written.temporaryName, 0);
  written.removal.disarm();
}

// Old kernels say EISDIR, file systems without unnamed files EOPNOTSUPP, some EINVAL.
bool unnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// For a file without a name that cannot be named after all: its bytes go into a
// named temporary, which then takes its place.
FileWriteOutcome copyIntoNamedTemporary(WrittenOutput& written) {
  UniqueFd copy = createNamedTemporary(written.folder->fd.get(), written);
  if (!copy) return FileWriteOutcome::CannotCreate;
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyBufferBytes]);
  bool whole = buffer != nullptr;
  for (off_t at = 0; whole && static_cast<std::size_t>(at) < written.bytes;) {
    const ssize_t got = ::pread(written.file.get(), buffer.get(), kCopyBufferBytes, at);
    if (got < 0 && errno == EINTR) continue;
    whole = got > 0 && writeAll(copy.get(), {{buffer.get(), static_cast<std::size_t>(got)}});
    at += got;
  }
  written.file = std::move(copy);
  if (!whole) {
    removeNamedTemporary(written);
    return FileWriteOutcome::WriteFailed;
  }
  return nameWrittenOutput(written);
}

}  // namespace

namespace {

FileWriteOutcome openInFolder(const SharedDirectory& folder, const char* name,
                              WrittenOutput& written) noexcept {
  const int directoryFd = folder->fd.get();
  const Target target = examineTarget(directoryFd, name);
  if (target == Target::Refuses) return FileWriteOutcome::CannotCreate;
  try {
    written.name = name;
  } catch (const std::bad_alloc&) {
    return FileWriteOutcome::WriteFailed;
  }
  written.replacing = target == Target::Present;
  written.folder = folder;

  // Until it is complete the file has no name, so nothing of it can outlive a kill.
  // Readable, so that its bytes can still be copied should naming it fail.
  written.file.reset(::openat(directoryFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (!written.file) {
    if (!unnamedFilesUnsupported(errno)) return FileWriteOutcome::CannotCreate;
    written.file = createNamedTemporary(directoryFd, written);
    if (!written.file) return FileWriteOutcome::CannotCreate;
  }
  written.durability = folder->durability;
  return FileWriteOutcome::Written;
}

}  // namespace

SharedDirectory openOutputDirectory(const char* name) {
  UniqueFd fd(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return nullptr;
  auto directory = std::make_shared<OutputDirectory>();
  directory->durability = durabilityOf(fd.get());
  directory->fd = std::move(fd);
  return directory;
}

FileWriteOutcome openOutput(const SharedDirectory& folder, const char* name,
                            WrittenOutput& written) noexcept {
  return orFolderGone(openInFolder(folder, name, written), folder->fd.get());
}

void abandonOutput(WrittenOutput& written) noexcept {
  if (written.temporaryName[0] != '\0') removeNamedTemporary(written);
  written.file.reset();
}

FileWriteOutcome writeOutput(const SharedDirectory& folder, const char* name,
                             std::initializer_list<ByteSpan> parts, WrittenOutput& written) noexcept {
  const FileWriteOutcome opened = openOutput(folder, name, written);
  if (opened != FileWriteOutcome::Written) return opened;
  for (const ByteSpan& part : parts) written.bytes += part.size;
  written.cachedBytes = written.bytes;
  if (!writeSendingLargePieces(written.file.get(), parts, written.durability)) {
    abandonOutput(written);
    return orFolderGone(FileWriteOutcome::WriteFailed, folder->fd.get());
  }
  return FileWriteOutcome::Written;
}

namespace {

FileWriteOutcome nameInItsFolder(WrittenOutput& written) noexcept {
  // Renaming a file whose bytes are still only in memory lets a crash leave the name
  // on an empty file, or on one full of zeros.
  const bool durable = waitUntilDurable(written.file.get(), written.durability);
  const int directoryFd = written.folder->fd.get();
  if (written.temporaryName[0] != '\0') {
    const bool whole = written.file.close() && durable;
    NamingStep step;
    if (!step.permitted()) waitForTheEnd();
    if (whole && ::renameat(directoryFd, written.temporaryName, directoryFd, written.name.c_str()) == 0) {
      written.removal.disarm();
      return FileWriteOutcome::Written;
    }
    // The temporary itself removed (an "rm -r out" that took it before the folder):
    // as good as the folder gone.
    const bool removed = whole && errno == ENOENT;
    removeNamedTemporary(written);
    return removed ? FileWriteOutcome::FolderGone : FileWriteOutcome::WriteFailed;
  }
  if (!durable) return FileWriteOutcome::WriteFailed;
  switch (nameUnnamed(written.file.get(), directoryFd, written.name.c_str(), written.replacing)) {
    case Naming::Done: return FileWriteOutcome::Written;
    case Naming::Failed: return FileWriteOutcome::WriteFailed;
    case Naming::Impossible: break;
  }
  return copyIntoNamedTemporary(written);
}

}  // namespace

FileWriteOutcome nameWrittenOutput(WrittenOutput& written) noexcept {
  return orFolderGone(nameInItsFolder(written), written.folder->fd.get());
}

}  // namespace maskpair
