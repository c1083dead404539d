/*
 * Picks where to prompt by comparing device numbers with the input's terminal. Only a descriptor
 * opened here is owned, through opened_; standard error and the input are borrowed.
 */
#include "platform/linux/prompt_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace maskpair {
namespace {

bool sameTerminal(int fd, const struct stat& terminal) {
  struct stat status {};
  // st_rdev identifies the device itself, so separate opens of one terminal compare equal.
  return ::isatty(fd) != 0 && ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
         status.st_rdev == terminal.st_rdev;
}

bool openForWriting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

PromptTerminal::PromptTerminal(int inputFd) {
  struct stat terminal {};
  if (::isatty(inputFd) == 0 || ::fstat(inputFd, &terminal) != 0) return;
  if (sameTerminal(STDERR_FILENO, terminal)) {
    fd_ = STDERR_FILENO;
  } else if (openForWriting(inputFd)) {
    fd_ = inputFd;
  } else {
    // `maskpair < /dev/tty 2>log`: the shell opened the terminal for reading only.
    char name[PATH_MAX];
    if (::ttyname_r(inputFd, name, sizeof name) != 0) return;
    opened_.reset(::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC));
    // The name could lead to another device, so the opened one is compared too; on a mismatch fd_
    // stays -1.
    if (opened_ && sameTerminal(opened_.get(), terminal)) fd_ = opened_.get();
  }
}

}  // namespace maskpair
