#include "platform/helper_thread.h"

#include <system_error>

namespace maskpair {

// Console interruptions come on a thread of the system's own, so there is no mask to set.
std::thread startHelperThread(std::function<void()> work) {
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
    return std::thread();
  }
}

}  // namespace maskpair
