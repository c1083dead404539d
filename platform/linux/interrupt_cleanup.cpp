#include "platform/linux/interrupt_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/folder_watch.h"
#include "platform/linux/ending_signals.h"

namespace maskpair {
namespace {

// A naming step takes microseconds; one that hangs (a file system gone away) must
// not keep the program from ending, so an interrupt waits this long at most.
constexpr int kNamingStepWaits = 1000;
constexpr long kNamingStepWaitNanoseconds = 1000000;

enum SlotState : int { kFree, kFilling, kArmed };

// One name the handler removes. The state says when the rest may be read: the name
// is complete before it says kArmed. Lock-free atomics are safe in a handler.
struct Slot {
  std::atomic<int> state{kFree};
  int directoryFd = -1;
  char name[RemoveOnInterrupt::kMaxName] = {};
};

Slot gSlots[RemoveOnInterrupt::kMaxArmed];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

// Set by the handler before it removes anything; a naming step that starts later
// gives no name. Counted steps are the ones the handler waits for.
std::atomic<bool> gEnding{false};
std::atomic<int> gNamingSteps{0};

// Once a watch has asked for it, the first SIGINT, SIGTERM or SIGHUP only asks the
// program to stop: it sets the flag and writes a byte to the pipe the watch waits on.
std::atomic<int> gStopWakeWriteFd{-1};
std::atomic<int> gStopWakeReadFd{-1};
std::atomic<bool> gStopRequested{false};

bool askedToStopGently(int signalNumber) {
  if (signalNumber != SIGINT && signalNumber != SIGTERM && signalNumber != SIGHUP) return false;
  const int wakeFd = gStopWakeWriteFd.load();
  if (wakeFd < 0 || gStopRequested.exchange(true)) return false;
  const char wake = 0;
  // A full pipe has woken the watch already.
  [[maybe_unused]] const ssize_t written = ::write(wakeFd, &wake, 1);
  return true;
}

void removeAndReraise(int signalNumber) {
  const int savedErrno = errno;
  if (askedToStopGently(signalNumber)) {
    errno = savedErrno;
    return;
  }
  gEnding.store(true);
  for (int wait = 0; wait < kNamingStepWaits && gNamingSteps.load() != 0; ++wait) {
    const timespec pause{0, kNamingStepWaitNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
  for (Slot& slot : gSlots) {
    if (slot.state.load() == kArmed) ::unlinkat(slot.directoryFd, slot.name, 0);
  }
  // The signal is blocked while this runs; it arrives again, with its default
  // action (a core dump for SIGQUIT or SIGSEGV), as soon as the handler returns. A
  // fault that raised it would recur there anyway.
  endAsTheSignalWould(signalNumber);
  errno = savedErrno;
}

}  // namespace

// Installed once, on first use: until then the program has no named file to lose
// (or at the start, as PID 1, where only a handler lets a signal end it at all).
void catchEndingSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = removeAndReraise;
  // Nothing else runs the handler again while it removes the files.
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

RemoveOnInterrupt::RemoveOnInterrupt(int directoryFd, const char* name) noexcept {
  catchEndingSignals();
  const std::size_t length = std::strlen(name);
  if (length >= sizeof gSlots[0].name) return;
  for (int index = 0; index < kMaxArmed; ++index) {
    Slot& slot = gSlots[index];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    slot.directoryFd = directoryFd;
    std::memcpy(slot.name, name, length + 1);
    slot.state.store(kArmed);
    slot_ = index;
    return;
  }
}

RemoveOnInterrupt::RemoveOnInterrupt(RemoveOnInterrupt&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

RemoveOnInterrupt& RemoveOnInterrupt::operator=(RemoveOnInterrupt&& other) noexcept {
  if (this != &other) {
    disarm();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void RemoveOnInterrupt::disarm() noexcept {
  if (slot_ < 0) return;
  gSlots[slot_].state.store(kFree);
  slot_ = -1;
}

void stopGentlyOnInterrupts() {
  if (gStopWakeWriteFd.load() >= 0) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // interrupts end the program, as before
  gStopWakeReadFd.store(ends[0]);
  gStopWakeWriteFd.store(ends[1]);
  catchEndingSignals();
}

bool stopRequested() {
  return gStopRequested.load();
}

void stoppedAsAsked() {}

int stopWakeFd() {
  return gStopWakeReadFd.load();
}

NamingStep::NamingStep() noexcept {
  // Counted first, then the flag read: the handler sets the flag first, then reads
  // the count, so one of the two always sees the other.
  gNamingSteps.fetch_add(1);
  permitted_ = !gEnding.load();
  // A step that will give no name is none to wait for: the thread that took it waits
  // for the end, and the handler must not wait out its whole patience for it.
  if (!permitted_) gNamingSteps.fetch_sub(1);
}

NamingStep::~NamingStep() {
  if (permitted_) gNamingSteps.fetch_sub(1);
}

}  // namespace maskpair
