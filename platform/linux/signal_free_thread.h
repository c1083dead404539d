#pragma once
// Threads that never run a signal handler.

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace maskpair {

// Starts `work` on a thread that blocks every signal from its first instruction on,
// so that an interrupt always runs its handler on the thread that started it, which
// names no file itself.
template <typename Work>
std::thread startSignalFreeThread(Work&& work) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread thread(std::forward<Work>(work));
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace maskpair
