#include "platform/linux/system_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "messages/messages.h"
#include "platform/linux/console_folder_browser.h"
#include "platform/linux/desktop_folder_dialog.h"
#include "platform/linux/terminal_pause.h"
#include "platform/system_platform.h"

namespace maskpair {
namespace {

// A launch from a desktop menu has a terminal or /dev/null as standard input. A pipe
// or a file is a program talking, and so is a socket: Node's child processes, for
// one, get their "pipes" as sockets.
bool inputIsAScript() {
  struct stat status {};
  return ::fstat(STDIN_FILENO, &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISREG(status.st_mode));
}

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<SystemPlatform>();
}

SystemPlatform::SystemPlatform() : console_(stdout, stderr) {}

FolderChoice SystemPlatform::browseForFolder(std::string_view sjisTitle) {
  if (!inputIsAScript()) {
    if (std::optional<FolderChoice> chosen = browseForFolderOnDesktop(sjisTitle)) return *chosen;
  }
  // The prompt goes to standard error so that standard output holds only the run's
  // own messages. Whether anybody reads it is a matter of standard input: a script
  // that pipes the folder in gets no prompt, even when its standard error is a terminal.
  const bool interactive = ::isatty(STDIN_FILENO) != 0;
  return browseForFolderOnConsole(stdin, interactive ? stderr : nullptr, console_.text().toLocale(sjisTitle));
}

void SystemPlatform::pause() {
  std::fflush(stdout);
  pauseForKey(STDIN_FILENO, STDERR_FILENO, console_.text().toLocale(messages::kPausePrompt));
}

}  // namespace maskpair
