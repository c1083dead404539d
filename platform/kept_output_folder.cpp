#include "platform/kept_output_folder.h"

#include <utility>

namespace maskpair {

std::shared_ptr<const OutputFolder> KeptOutputFolder::folder(MissingFolder missing) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (kept_) return kept_;
  }
  // Opened with the lock let go: opening takes a lock of its own. Two threads that
  // open it at once keep the first one.
  auto opened = std::make_shared<const OutputFolder>(name_, missing);
  if (opened->outcome() != OutputFolderOutcome::Ready) return opened;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!kept_) kept_ = std::move(opened);
  return kept_;
}

void KeptOutputFolder::forget(const OutputFolder* gone) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (kept_.get() == gone) kept_.reset();
}

void KeptOutputFolder::forget() {
  const std::lock_guard<std::mutex> lock(mutex_);
  kept_.reset();
}

}  // namespace maskpair
