#include "platform/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/file_output.h"
#include "platform/linux/stale_temporaries.h"
#include "platform/linux/unique_fd.h"

namespace maskpair {

struct OutputFolder::Place {
  UniqueFd folder;  // closed: the current folder
  int fd() const { return folder ? folder.get() : AT_FDCWD; }
};

OutputFolder::OutputFolder() : place_(std::make_unique<Place>()) {}

OutputFolder::OutputFolder(const char* name) : place_(std::make_unique<Place>()) {
  if (::mkdir(name, 0777) != 0 && errno != EEXIST) {
    outcome_ = OutputFolderOutcome::CannotCreate;
    return;
  }
  place_->folder.reset(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!place_->folder) {
    outcome_ = OutputFolderOutcome::CannotEnter;
    return;
  }
  // What a killed run left behind is cleared away once per folder, before this run
  // writes there.
  static dev_t clearedDevice = 0;
  static ino_t clearedInode = 0;
  struct stat folder {};
  if (::fstat(place_->folder.get(), &folder) == 0 &&
      (folder.st_dev != clearedDevice || folder.st_ino != clearedInode)) {
    clearedDevice = folder.st_dev;
    clearedInode = folder.st_ino;
    removeStaleTemporaries(place_->folder.get());
  }
}

OutputFolder::~OutputFolder() = default;

FileWriteOutcome OutputFolder::writeFile(const char* name,
                                         std::initializer_list<ByteSpan> parts) const noexcept {
  // A folder that could not be had must never turn into the current one.
  if (outcome_ != OutputFolderOutcome::Ready) return FileWriteOutcome::CannotCreate;
  return writeFileReplacing(place_->fd(), name, parts);
}

}  // namespace maskpair
