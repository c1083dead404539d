/*
 * A counter under a mutex admits turns in order; passing a turn not at hand leaves it unchanged.
 */
#include "app/turns.h"

namespace maskpair {

void Turns::waitFor(std::size_t turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return next_ >= turn; });
}

void Turns::pass(std::size_t turn) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (next_ == turn) ++next_;
  }
  changed_.notify_all();
}

}  // namespace maskpair
