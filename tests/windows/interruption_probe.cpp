// Holds off interruptions as the output code does while it names a file, and sends
// itself Ctrl+C meanwhile, for interruptions.sh to look at: the log it writes says
// how far it got before the interruption ended it.
//   interruption_probe LOG

#include <windows.h>

#include <cstdio>

#include "platform/windows/console_interruptions.h"

namespace {

void note(std::FILE* log, const char* text) {
  std::fputs(text, log);
  std::fflush(log);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* log = std::fopen(argv[1], "wb");
  if (log == nullptr) return 2;
  {
    const maskpair::InterruptionsHeldOff held;
    if (::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0) return 2;  // no console to send it
    ::Sleep(1000);                                                   // the interruption waits meanwhile
    note(log, "held\n");
  }
  ::Sleep(10000);  // ended during this, once the steps were done
  note(log, "not ended\n");
  return 3;
}
