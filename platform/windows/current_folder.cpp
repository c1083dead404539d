#include "platform/current_folder.h"

#include <windows.h>

#include "platform/windows/long_path.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {

bool enterFolder(const std::string& path) {
  const std::wstring wide = utf16FromUtf8(path);
  const std::wstring folder = longPathForm(wide);
  // Entering takes the right to pass through the folder, as changing into it would;
  // listing it is another right, whose lack the listing reports.
  HANDLE handle = ::CreateFileW(folder.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool isFolder = ::GetFileInformationByHandle(handle, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ::CloseHandle(handle);
  if (!isFolder) return false;
  setCurrentFolder(folder);
  // The process's own current directory follows where it is short enough for the
  // programs it starts (the pause's interpreter) to start in it; names are taken
  // relative to the folder kept above either way.
  if (wide.size() < MAX_PATH - 1) ::SetCurrentDirectoryW(folder.c_str());
  return true;
}

}  // namespace maskpair
