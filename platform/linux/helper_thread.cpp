#include "platform/helper_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace maskpair {

std::thread startHelperThread(std::function<void()> work) {
  // Blocked from the thread's first instruction on: it inherits the mask it starts with.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    // No thread (EAGAIN): the caller goes on without one.
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace maskpair
