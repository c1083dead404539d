#include "platform/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <mutex>

#include "platform/linux/file_output.h"
#include "platform/linux/output_stream_file.h"
#include "platform/linux/stale_temporaries.h"
#include "platform/linux/unique_fd.h"

namespace maskpair {

struct OutputFolder::Place {
  SharedDirectory folder;
};

OutputFolder::OutputFolder(const char* name, MissingFolder missing) : place_(std::make_unique<Place>()) {
  // Opened first: it is there for every batch but the first, and a mkdir would take
  // the lock of the folder it is in. A folder removed between the two steps (an
  // "rm -r out" during the batch) is made again.
  constexpr int kAttempts = 3;
  place_->folder = openOutputDirectory(name);
  if (!place_->folder && missing == MissingFolder::Refuse) {
    outcome_ = OutputFolderOutcome::CannotCreate;
    return;
  }
  for (int attempt = 0; attempt < kAttempts && !place_->folder && errno == ENOENT; ++attempt) {
    if (::mkdir(name, 0777) != 0 && errno != EEXIST) {
      outcome_ = OutputFolderOutcome::CannotCreate;
      return;
    }
    place_->folder = openOutputDirectory(name);
  }
  if (!place_->folder) {
    outcome_ = OutputFolderOutcome::CannotEnter;
    return;
  }
  // What a killed run left behind is cleared away once per folder, before this run
  // writes there.
  static std::mutex clearing;  // pictures decoded side by side may open "out" at once
  const std::lock_guard<std::mutex> lock(clearing);
  static dev_t clearedDevice = 0;
  static ino_t clearedInode = 0;
  const int fd = place_->folder->fd.get();
  struct stat folder {};
  if (::fstat(fd, &folder) == 0 && (folder.st_dev != clearedDevice || folder.st_ino != clearedInode)) {
    clearedDevice = folder.st_dev;
    clearedInode = folder.st_ino;
    removeStaleTemporaries(fd);
  }
}

OutputFolder::~OutputFolder() = default;

std::uint64_t OutputFolder::freeBytes() const noexcept {
  struct statvfs disk {};
  if (outcome_ != OutputFolderOutcome::Ready || ::fstatvfs(place_->folder->fd.get(), &disk) != 0) return 0;
  return std::uint64_t{disk.f_bavail} * disk.f_frsize;
}

WrittenFile OutputFolder::writeFile(const char* name, std::initializer_list<ByteSpan> parts) const {
  // A folder that could not be had must never turn into the current one.
  if (outcome_ != OutputFolderOutcome::Ready) return WrittenFile(FileWriteOutcome::CannotCreate);
  WrittenOutput written;
  const FileWriteOutcome outcome = writeOutput(place_->folder, name, parts, written);
  if (outcome != FileWriteOutcome::Written) return WrittenFile(outcome);
  return writtenFileOf(std::move(written));
}

std::unique_ptr<OutputStream> OutputFolder::startStream(const char* name) const {
  if (outcome_ != OutputFolderOutcome::Ready) return nullptr;
  auto stream = std::make_unique<FileStream>();
  if (openOutput(place_->folder, name, stream->written) != FileWriteOutcome::Written) return nullptr;
  return stream;
}

}  // namespace maskpair
