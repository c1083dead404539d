// maskpair: turns every *.png of a chosen folder into a mask-pair BMP in out/.

#include <clocale>
#include <csignal>

#include "app/batch.h"
#include "platform/system_platform.h"

int main() {
  std::setlocale(LC_ALL, "");
  // Under a file size limit a write must fail and be reported, not kill the batch.
  std::signal(SIGXFSZ, SIG_IGN);
  maskpair::SystemPlatform platform;
  return maskpair::runBatch(platform);
}
