#include "platform/windows/console_interruptions.h"

#include <windows.h>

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

}  // namespace

InterruptionsHeldOff::InterruptionsHeldOff() noexcept {
  // Installed on first need; without it an interruption simply ends the process.
  static const bool installed = ::SetConsoleCtrlHandler(waitForTheStepsInHand, TRUE) != 0;
  (void)installed;
  ::AcquireSRWLockShared(&steps);
}

InterruptionsHeldOff::~InterruptionsHeldOff() {
  ::ReleaseSRWLockShared(&steps);
}

}  // namespace maskpair
