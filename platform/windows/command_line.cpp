#include "platform/command_line.h"

#include <windows.h>
// windows.h first: the shell's header builds on it.
#include <shellapi.h>

#include "platform/windows/long_path.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
  // The narrow argv holds the arguments in the ANSI code page, a character that it
  // lacks already best-fitted or lost; the wide command line holds them as given.
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8FromUtf16(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

PathKind examinePath(const std::string& path) {
  const std::wstring full = longPathForm(utf16FromUtf8(path));
  const DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::NotAFolder;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
                 error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME
             ? PathKind::Missing
             : PathKind::Unreachable;
}

std::string pathIdentity(const std::string& path) {
  const std::wstring full = longPathForm(utf16FromUtf8(path));
  // No right to read is asked: its identity is all that is wanted of it.
  HANDLE handle = ::CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
  ::CloseHandle(handle);
  if (!known) return {};
  return std::to_string(information.dwVolumeSerialNumber) + ':' + std::to_string(information.nFileIndexHigh) +
         ':' + std::to_string(information.nFileIndexLow);
}

bool isAbsolutePath(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  // "C:a.png" and "\d" hang on the current folder of a drive, or on the current drive.
  return path.size() >= 3 && path[1] == ':' && separator(path[2]);
}

FolderAndName splitFolderAndName(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) {
    // "C:a.png" is a.png in the current folder of drive C.
    if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
    return {".", path};
  }
  // The root of a drive or of the current drive keeps its separator.
  if (separator == 0 || (separator == 2 && path[1] == ':'))
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
  return {path.substr(0, separator), path.substr(separator + 1)};
}

}  // namespace maskpair
