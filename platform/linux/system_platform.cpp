#include "platform/linux/system_platform.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "messages/messages.h"
#include "platform/linux/console_folder_browser.h"
#include "platform/linux/desktop_folder_dialog.h"
#include "platform/linux/terminal_pause.h"
#include "platform/system_platform.h"

namespace maskpair {

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<SystemPlatform>();
}

SystemPlatform::SystemPlatform() : console_(stdout, stderr) {}

FolderChoice SystemPlatform::browseForFolder(std::string_view sjisTitle) {
  // On a desktop the folder is chosen in a dialog; without one, on the console.
  if (std::optional<FolderChoice> chosen = browseForFolderOnDesktop(sjisTitle)) return *chosen;
  // The prompt goes to standard error so that standard output holds only the run's
  // own messages; a script that pipes the folder in gets no prompt at all.
  const bool interactive = ::isatty(STDIN_FILENO) != 0;
  return browseForFolderOnConsole(stdin, interactive ? stderr : nullptr, console_.text().toLocale(sjisTitle));
}

void SystemPlatform::pause() {
  std::fflush(stdout);
  pauseForKey(STDIN_FILENO, STDERR_FILENO, console_.text().toLocale(messages::kPausePrompt));
}

}  // namespace maskpair
