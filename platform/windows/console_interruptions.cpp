#include "platform/windows/console_interruptions.h"

#include <windows.h>

#include <atomic>

#include "platform/folder_watch.h"

namespace maskpair {
namespace {

SRWLOCK steps = SRWLOCK_INIT;

// The system calls this on a thread of its own. It waits until the steps in hand are
// done and keeps them from starting again; returning FALSE then leaves the event to
// the system's own handling, which ends the process.
BOOL WINAPI waitForTheStepsInHand(DWORD /*event*/) {
  ::AcquireSRWLockExclusive(&steps);
  return FALSE;
}

void holdOffInterruptions() {
  // Installed on first need; without it an interruption simply ends the process.
  static const bool installed = ::SetConsoleCtrlHandler(waitForTheStepsInHand, TRUE) != 0;
  (void)installed;
}

std::atomic<bool> gStopRequested{false};
std::atomic<HANDLE> gWakePort{nullptr};
// Set once the program has stopped as asked; a console being closed waits for it.
HANDLE gStopped = nullptr;
// A closed console ends the process this long after the handler was called, whatever
// the handler does: the program is given most of it to end by itself.
constexpr DWORD kClosingPatienceMs = 4000;

// Called, like the one above, on a thread of the system's. Handlers are called last
// installed first: this one comes before the steps' handler, which a second Ctrl+C
// (or a console closed after all) falls through to.
BOOL WINAPI stopGently(DWORD event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (gStopRequested.exchange(true) && !closing) return FALSE;
  if (HANDLE port = gWakePort.load(); port != nullptr) ::PostQueuedCompletionStatus(port, 0, 0, nullptr);
  if (!closing) return TRUE;
  ::WaitForSingleObject(gStopped, kClosingPatienceMs);
  return FALSE;
}

}  // namespace

InterruptionsHeldOff::InterruptionsHeldOff() noexcept {
  holdOffInterruptions();
  ::AcquireSRWLockShared(&steps);
}

InterruptionsHeldOff::~InterruptionsHeldOff() {
  ::ReleaseSRWLockShared(&steps);
}

void wakeOnStop(HANDLE port) {
  gWakePort.store(port);
}

void stopGentlyOnInterrupts() {
  static const bool installed = [] {
    holdOffInterruptions();
    gStopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return ::SetConsoleCtrlHandler(stopGently, TRUE) != 0;
  }();
  (void)installed;
}

bool stopRequested() {
  return gStopRequested.load();
}

void stoppedAsAsked() {
  if (gStopped != nullptr) ::SetEvent(gStopped);
}

}  // namespace maskpair
