// maskpair: turns every *.png of a chosen folder into a mask-pair BMP in out/.

#include <memory>

#include "app/batch.h"
#include "platform/process_setup.h"
#include "platform/system_platform.h"

int main() {
  maskpair::setUpProcess();  // before the console reads the locale
  const std::unique_ptr<maskpair::Platform> platform = maskpair::makeSystemPlatform();
  maskpair::runBatch(*platform);
  return 0;  // on every path: a file that could not be converted has been named on the console
}
