#pragma once
// Where a question is shown to the person who answers it on a terminal.

#include "platform/linux/unique_fd.h"

namespace maskpair {

// The terminal that `inputFd` reads from, opened for showing a prompt on it: standard
// error when that is the same terminal, else `inputFd` itself when it was opened for
// writing too, else the terminal opened again by its name. A prompt must reach the
// person who is to answer, whatever standard error was sent to (`2>errors.log`).
// fd() is -1 when `inputFd` is no terminal, or the terminal cannot be written.
class PromptTerminal {
 public:
  explicit PromptTerminal(int inputFd);
  int fd() const { return fd_; }

 private:
  UniqueFd opened_;
  int fd_ = -1;
};

}  // namespace maskpair
