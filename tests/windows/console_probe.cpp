// Writes a few of the tool's lines through the real Windows console of the platform
// layer, for console_text.sh to look at: the announcement for the path given as the
// one argument, a cause line on standard error and the closing text.

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <memory>
#include <string>

#include "messages/messages.h"
#include "platform/process_setup.h"
#include "platform/system_platform.h"
#include "platform/windows/utf8_names.h"

int main() {
  // The argument as characters, as the folder browser gives a path: the narrow
  // argument vector is already in the ANSI code page.
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) return 2;
  const std::string path = maskpair::utf8FromUtf16(argv[1]);
  ::LocalFree(argv);
  maskpair::setUpProcess();
  const std::unique_ptr<maskpair::Platform> platform = maskpair::makeSystemPlatform();
  namespace messages = maskpair::messages;
  platform->writeOut({maskpair::sjisText(messages::kAnnouncementBeforePath), maskpair::verbatimText(path),
                      maskpair::sjisText(messages::kAnnouncementAfterPath)});
  platform->writeErr({maskpair::verbatimText("a.png: "), maskpair::sjisText(messages::cause::kDamaged)});
  platform->writeOut({maskpair::sjisText(messages::kFinished)});
  return 0;
}
