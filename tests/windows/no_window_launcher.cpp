// Starts a program as a service or a build tool does: with CREATE_NO_WINDOW, a console
// of its own that nobody sees and that its standard streams are on; given --pipes
// first, with the launcher's standard streams instead; given --detached, with
// DETACHED_PROCESS (no console at all). Waits for it as long as the seconds given say,
// then ends it; exits with the program's exit code, or 259 (STILL_ACTIVE) when it was
// still running.
//   no_window_launcher [--pipes | --detached] SECONDS PROGRAM [ARGUMENT]...

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// `argument` quoted as the command line's rules read it back whole.
std::wstring quoted(const std::wstring& argument) {
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, L'\\');
  return result + L"\"";
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  int first = 1;
  DWORD flags = CREATE_NO_WINDOW;
  bool pipes = false;
  if (count > first && std::wcscmp(arguments[first], L"--detached") == 0) {
    flags = DETACHED_PROCESS;
    pipes = true;
    ++first;
  } else if (count > first && std::wcscmp(arguments[first], L"--pipes") == 0) {
    pipes = true;
    ++first;
  }
  if (count < first + 2) return 2;
  const DWORD seconds = static_cast<DWORD>(std::wcstoul(arguments[first], nullptr, 10));
  std::wstring commandLine;
  for (int i = first + 1; i < count; ++i)
    commandLine += (commandLine.empty() ? L"" : L" ") + quoted(arguments[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (pipes) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, pipes ? TRUE : FALSE, flags, nullptr,
                       nullptr, &startup, &process) == 0)
    return 3;
  DWORD code = STILL_ACTIVE;
  if (::WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &code);
  } else {
    ::TerminateProcess(process.hProcess, STILL_ACTIVE);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
