// Holds the file named by its first argument open, as another program using it
// would, until a file named by its second argument appears (at most a minute); says
// "held" on standard output once it holds it.

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdio>

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) return 2;
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  for (int waited = 0; waited < 3000 && ::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++waited) {
    ::Sleep(20);
  }
  ::CloseHandle(file);
  return 0;
}
