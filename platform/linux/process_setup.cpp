#include "platform/process_setup.h"

#include <malloc.h>
#include <unistd.h>

#include <clocale>
#include <csignal>

#include "platform/linux/interrupt_cleanup.h"

namespace maskpair {

void setUpProcess() {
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
  // As a container's first process, a signal ends the tool only through a handler.
  if (::getpid() == 1) catchEndingSignals();
}

}  // namespace maskpair
