// Writes the bytes of the file named by its second argument into the file named by
// its first, as a program saving a picture does, and keeps it open for writing until
// a file named by its third argument appears (at most a minute); says "held" on
// standard output once the bytes are written.

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdio>
#include <vector>

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 4) return 2;
  HANDLE source = ::CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return 1;
  std::vector<char> bytes(1 << 20);
  DWORD size = 0;
  const BOOL read = ::ReadFile(source, bytes.data(), static_cast<DWORD>(bytes.size()), &size, nullptr);
  ::CloseHandle(source);
  if (read == 0) return 1;
  // Others may read it meanwhile, as most programs that save let them.
  HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  if (::WriteFile(file, bytes.data(), size, &written, nullptr) == 0 || written != size) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  for (int waited = 0; waited < 3000 && ::GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++waited) {
    ::Sleep(20);
  }
  ::CloseHandle(file);
  return 0;
}
