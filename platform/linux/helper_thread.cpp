#include "platform/helper_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace maskpair {

std::thread startHelperThread(std::function<void()> work) {
  // Blocked from the thread's first instruction on: it inherits the mask it starts with.
  // The signals of a fault stay open: blocked, the kernel would end the process at
  // once on a crash here, with no cleanup, where on the first thread the handler runs.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&all, fault);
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
