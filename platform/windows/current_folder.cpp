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

// The process's current directory when the mark was made, and the folder bare names
// were relative to then (empty: that same directory).
struct StartingFolder::Mark {
  std::wstring processDirectory;
  std::wstring namesFolder;
};

StartingFolder::StartingFolder() : mark_(std::make_unique<Mark>()) {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed != 0) {
    mark_->processDirectory.resize(needed);
    const DWORD length = ::GetCurrentDirectoryW(needed, mark_->processDirectory.data());
    mark_->processDirectory.resize(length < needed ? length : 0);
  }
  mark_->namesFolder = pathInCurrentFolder("");
}

StartingFolder::~StartingFolder() = default;

bool StartingFolder::enter() const {
  // Relative paths are made absolute against the process's directory, so it comes
  // back first.
  if (mark_->processDirectory.empty() || ::SetCurrentDirectoryW(mark_->processDirectory.c_str()) == 0)
    return false;
  setCurrentFolder(mark_->namesFolder);
  return true;
}

}  // namespace maskpair
