// Stands in for a cmd.exe that came with a downloaded folder of pictures: run at all,
// it leaves a file "planted-interpreter-ran.txt" in its current folder, holding its
// command line, and ends.

#include <windows.h>

int main() {
  HANDLE mark = ::CreateFileW(L"planted-interpreter-ran.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = ::GetCommandLineW();
  DWORD written = 0;
  ::WriteFile(mark, line, static_cast<DWORD>(::lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
  ::CloseHandle(mark);
  return 0;
}
