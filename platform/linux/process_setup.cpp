#include "platform/process_setup.h"

#include <clocale>
#include <csignal>

namespace maskpair {

void setUpProcess() {
  std::setlocale(LC_ALL, "");
  // Under a file size limit a write must fail and be reported, not kill the batch.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace maskpair
