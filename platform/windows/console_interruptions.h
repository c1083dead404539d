#pragma once
// Holding off Ctrl+C, Ctrl+Break and the closing of the console window for the few
// steps in which ending the process would leave a temporary file behind.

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

}  // namespace maskpair
