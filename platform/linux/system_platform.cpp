#include "platform/linux/system_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "messages/messages.h"
#include "platform/linux/console_folder_browser.h"
#include "platform/linux/desktop_folder_dialog.h"
#include "platform/linux/prompt_terminal.h"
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
  // Whether anybody reads the prompt is a matter of standard input: a script that
  // pipes the folder in gets no prompt, even when its standard error is a terminal.
  // The prompt goes to that terminal, so that standard output holds only the run's
  // own messages and `2>errors.log` does not hide the question.
  const PromptTerminal prompt(STDIN_FILENO);
  return browseForFolderOnConsole(STDIN_FILENO, prompt.fd(), console_.text().toLocale(sjisTitle));
}

void SystemPlatform::pause() {
  std::fflush(stdout);
  const PromptTerminal prompt(STDIN_FILENO);
  pauseForKey(STDIN_FILENO, prompt.fd(), console_.text().toLocale(messages::kPausePrompt));
}

}  // namespace maskpair
