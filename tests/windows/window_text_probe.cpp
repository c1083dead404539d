// Prints, as UTF-8 lines, the texts of every dialog window on the desktop and of the
// windows inside it (the static text above a folder browser's tree among them), so
// that a test outside wine can read what a dialog shows whatever its code page.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows/utf8_names.h"

namespace {

void printText(HWND window) {
  wchar_t text[1024];
  const int length = ::GetWindowTextW(window, text, static_cast<int>(sizeof text / sizeof text[0]));
  if (length > 0)
    std::printf("%s\n",
                maskpair::utf8FromUtf16(std::wstring(text, static_cast<std::size_t>(length))).c_str());
}

BOOL CALLBACK printChild(HWND child, LPARAM) {
  printText(child);
  return TRUE;
}

BOOL CALLBACK printDialog(HWND window, LPARAM) {
  wchar_t className[64];
  if (::IsWindowVisible(window) && ::GetClassNameW(window, className, 64) > 0 &&
      std::wstring(className) == L"#32770") {
    printText(window);
    ::EnumChildWindows(window, printChild, 0);
  }
  return TRUE;
}

}  // namespace

int main() {
  ::_setmode(::_fileno(stdout), _O_BINARY);  // lines end in LF alone
  ::EnumWindows(printDialog, 0);
  return 0;
}
