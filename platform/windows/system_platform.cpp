#include "platform/windows/system_platform.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/system_platform.h"
#include "platform/windows/shell_folder_browser.h"

namespace maskpair {

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<SystemPlatform>();
}

FolderChoice SystemPlatform::browseForFolder(std::string_view sjisTitle) {
  return browseWithShell(sjisTitle);
}

void SystemPlatform::pause() {
  std::fflush(stdout);
  std::fflush(stderr);
  // The interpreter prints its own prompt and waits for a key; if it cannot be run
  // there is nobody to tell and nothing left to do, so its result is not needed.
  (void)std::system("pause");
}

void SystemPlatform::pauseIfConsoleIsOwn() {
  // Started from cmd, PowerShell or a script, the console has their process on it
  // too and stays open after the tool; alone on it, the tool was given a console of
  // its own, which closes with it.
  DWORD processes[2] = {};
  if (::GetConsoleProcessList(processes, 2) == 1) pause();
}

}  // namespace maskpair
