// maskpair: turns every *.png of a folder into a mask-pair BMP in its subfolder out/.

#include <memory>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/path_batch.h"
#include "messages/messages.h"
#include "messages/usage.h"
#include "platform/command_line.h"
#include "platform/process_setup.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  namespace m = maskpair::messages;
  using maskpair::sjisText;
  using maskpair::verbatimText;
  maskpair::setUpProcess();  // before the console reads the locale
  const maskpair::CommandLine line = maskpair::parseCommandLine(maskpair::commandLineArguments(argc, argv));
  const std::unique_ptr<maskpair::Platform> platform = maskpair::makeSystemPlatform();
  switch (line.action) {
    case maskpair::CommandLineAction::Help: platform->writeOut({sjisText(m::kUsage)}); return 0;
    case maskpair::CommandLineAction::Version:
      platform->writeOut({sjisText("maskpair " MASKPAIR_VERSION "\n")});
      return 0;
    case maskpair::CommandLineAction::Refused:
      platform->writeErr({sjisText(m::usage::kProgramName), verbatimText(line.refusedOption),
                          verbatimText(": "), sjisText(m::usage::kUnknownOption)});
      platform->writeErr({sjisText(m::usage::kHint)});
      return 2;
    case maskpair::CommandLineAction::Convert: break;
  }
  if (!line.paths.empty()) return maskpair::convertPaths(*platform, line.paths);
  maskpair::runBatch(*platform);
  return 0;  // on every path, as the tool always has: what failed has been told on the console
}
