// Writes a few of the tool's lines through the real Windows console of the platform
// layer, for console_text.sh to look at: the announcement for the path given as the
// one argument, a cause line on standard error and the closing text.

#include <memory>

#include "messages/messages.h"
#include "platform/process_setup.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  maskpair::setUpProcess();
  const std::unique_ptr<maskpair::Platform> platform = maskpair::makeSystemPlatform();
  namespace messages = maskpair::messages;
  platform->writeOut({maskpair::sjisText(messages::kAnnouncementBeforePath), maskpair::verbatimText(argv[1]),
                      maskpair::sjisText(messages::kAnnouncementAfterPath)});
  platform->writeErr({maskpair::verbatimText("a.png: "), maskpair::sjisText(messages::cause::kDamaged)});
  platform->writeOut({maskpair::sjisText(messages::kFinished)});
  return 0;
}
