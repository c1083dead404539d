#include "platform/windows/system_platform.h"

#include <windows.h>

#include <cstdio>
#include <string>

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
  // The interpreter prints its own prompt and waits for a key. It is the system's
  // own, by its full path: a search for it (as without COMSPEC) would look in the
  // current folder first, the chosen folder of pictures that came from anywhere.
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH - 8) return;
  const std::wstring interpreter = std::wstring(system, length) + L"\\cmd.exe";
  std::wstring commandLine = L"cmd.exe /c pause";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The key is read where the tool's own input comes from, and the prompt goes where
  // its output goes, as system() would have it.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // If it cannot be run there is nobody to tell and nothing left to do.
  if (::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
    return;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

void SystemPlatform::pauseIfConsoleIsOwn() {
  // Started from cmd, PowerShell or a script, the console has their process on it
  // too and stays open after the tool; alone on it, the tool was given a console of
  // its own, which closes with it. One without a window (a program that started the
  // tool with CREATE_NO_WINDOW) nobody sees, and a key that nobody can press would be
  // waited for for ever; nor is one waited for where standard input is not that console.
  DWORD processes[2] = {};
  if (::GetConsoleProcessList(processes, 2) != 1) return;
  if (::GetConsoleWindow() == nullptr) return;
  DWORD mode = 0;
  if (::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) return;
  pause();
}

}  // namespace maskpair
