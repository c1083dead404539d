#include "platform/current_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "platform/linux/unique_fd.h"

namespace maskpair {

bool enterFolder(const std::string& path) {
  // On failure the old folder stays current.
  return ::chdir(path.c_str()) == 0;
}

// Kept by its path, which costs no descriptor of the few a tight limit may leave;
// held open only where the path cannot be had (longer than the system takes, say).
struct StartingFolder::Mark {
  std::string path;
  UniqueFd folder;
};

StartingFolder::StartingFolder() : mark_(std::make_unique<Mark>()) {
  char path[PATH_MAX];
  if (::getcwd(path, sizeof path) != nullptr) {
    mark_->path = path;
  } else {
    mark_->folder.reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
}

StartingFolder::~StartingFolder() = default;

bool StartingFolder::enter() const {
  if (!mark_->path.empty()) return ::chdir(mark_->path.c_str()) == 0;
  return mark_->folder.valid() && ::fchdir(mark_->folder.get()) == 0;
}

}  // namespace maskpair
