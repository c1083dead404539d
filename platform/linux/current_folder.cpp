#include "platform/current_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/unique_fd.h"

namespace maskpair {

bool enterFolder(const std::string& path) {
  return ::chdir(path.c_str()) == 0;
}

// Held open rather than by its path, which may be longer than chdir takes, or may
// lead elsewhere once a folder on the way is renamed.
struct StartingFolder::Mark {
  UniqueFd folder{::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
};

StartingFolder::StartingFolder() : mark_(std::make_unique<Mark>()) {}
StartingFolder::~StartingFolder() = default;

bool StartingFolder::enter() const {
  return mark_->folder.valid() && ::fchdir(mark_->folder.get()) == 0;
}

}  // namespace maskpair
