#include "platform/process_setup.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <initializer_list>

#include "platform/linux/interrupt_cleanup.h"

namespace maskpair {

void setUpProcess() {
  // A standard stream the tool was started without is /dev/null from here on: else
  // the next file opened would take its number, and what is said on that stream would
  // go into the file (an output, say).
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) ::close(null);  // a lower one was free after all
    }
  }
  std::setlocale(LC_ALL, "");
  // Under a file size limit a write must fail and be reported, not kill the batch.
  std::signal(SIGXFSZ, SIG_IGN);
  // `maskpair | head -c1` must still convert every file: a write to a pipe nobody
  // reads fails with EPIPE instead of killing the process. The dialog is started
  // with the ordinary disposition again.
  std::signal(SIGPIPE, SIG_IGN);
  // Started with SIGCHLD ignored, the kernel would reap the dialog by itself and
  // waiting for its answer would fail; the tool's own children are its own business.
  std::signal(SIGCHLD, SIG_DFL);
  // Large blocks (bitmaps, file windows, libpng's rows) go back to the system when
  // freed. With its threshold sliding up after each such block, glibc would keep every
  // later one of that size in its heaps instead, one set for each thread decoding
  // pictures, out of the memory budget's sight.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // What a small picture frees at its end (its decoder, its file's window) is what the
  // next one takes: up to a mebibyte at the top of a heap stays there, rather than go
  // back to the system at each picture and be faulted in again for the next.
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  // Under a limit of address space or data, each thread's heap of its own would take
  // 64 MiB of it at once, untouched: the pictures' threads share one instead.
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, 1);
  }
  // As a container's first process, a signal ends the tool only through a handler.
  if (::getpid() == 1) catchEndingSignals();
}

}  // namespace maskpair
