#include "platform/linux/interrupt_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/linux/ending_signals.h"

namespace maskpair {
namespace {

// What the handler reads: the name is complete before the flag says so.
volatile sig_atomic_t gArmed = 0;
int gDirectoryFd = -1;
char gName[RemoveOnInterrupt::kMaxName];

void removeAndReraise(int signalNumber) {
  const int savedErrno = errno;
  if (gArmed != 0) ::unlinkat(gDirectoryFd, gName, 0);
  // The signal is blocked while this runs; it arrives again, with its default
  // action (a core dump for SIGQUIT or SIGSEGV), as soon as the handler returns. A
  // fault that raised it would recur there anyway.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  errno = savedErrno;
}

// Installed once, on first use: until then the program has no named file to lose.
void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = removeAndReraise;
  // Nothing else runs the handler again while it removes the file.
  sigfillset(&action.sa_mask);
  forEachEndingSignal([&action](int signalNumber) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0) return;
    // nohup and the like ignore SIGHUP on purpose, and the tool itself ignores
    // SIGPIPE and SIGXFSZ; such a signal ends nothing.
    if (current.sa_handler == SIG_IGN) return;
    ::sigaction(signalNumber, &action, nullptr);
  });
}

}  // namespace

RemoveOnInterrupt::RemoveOnInterrupt(int directoryFd, const char* name) noexcept {
  installHandlers();
  const std::size_t length = std::strlen(name);
  if (length >= sizeof gName) return;
  gArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gDirectoryFd = directoryFd;
  std::memcpy(gName, name, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gArmed = 1;
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  gArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace maskpair
