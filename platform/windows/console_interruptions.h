#pragma once
// Holding off Ctrl+C, Ctrl+Break and the closing of the console window for the few
// steps in which ending the process would leave a temporary file behind, and, in a
// watch, taking the first of them as a request to stop.

#include <windows.h>

namespace maskpair {

// While one of these is alive, an interruption waits for it to end; then the system
// ends the process as it always does. Any number at a time, on any threads.
class InterruptionsHeldOff {
 public:
  InterruptionsHeldOff() noexcept;
  ~InterruptionsHeldOff();
  InterruptionsHeldOff(const InterruptionsHeldOff&) = delete;
  InterruptionsHeldOff& operator=(const InterruptionsHeldOff&) = delete;
};

// A FolderWatch's completion port, woken with an empty completion once an interrupt asks
// the program to stop (stopGentlyOnInterrupts); nullptr: none.
void wakeOnStop(HANDLE port);

}  // namespace maskpair
