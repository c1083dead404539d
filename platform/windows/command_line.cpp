#include "platform/command_line.h"

#include <windows.h>
// windows.h first: the shell's header builds on it.
#include <shellapi.h>

#include "platform/windows/long_path.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {

namespace {

// No Windows name holds a quotation mark: one in an argument is a quoted path that
// ended in a backslash ("C:\a b\"), which the rules of the command line read as a
// quotation mark kept, swallowing the arguments after it. Each piece is the path meant.
std::vector<std::wstring> unswallowed(const std::wstring& argument) {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t quote = argument.find(L'"', start);
    std::wstring piece =
        argument.substr(start, quote == std::wstring::npos ? std::wstring::npos : quote - start);
    if (!piece.empty() || pieces.empty()) pieces.push_back(std::move(piece));
    if (quote == std::wstring::npos) break;
    start = argument.find_first_not_of(L' ', quote + 1);
    if (start == std::wstring::npos) break;
  }
  return pieces;
}

// The folder part of `pattern`, with its separator: "" for a bare pattern.
std::wstring folderPart(const std::wstring& pattern) {
  const std::size_t separator = pattern.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return pattern.substr(0, separator + 1);
  return pattern.size() >= 2 && pattern[1] == L':' ? pattern.substr(0, 2) : std::wstring();
}

// `argument` with wildcards (* or ?) in its last part expanded as the C runtime's
// expansion does, since cmd leaves it to the program: every name that matches, in the
// order the folder lists them; the pattern itself when none does, to be named as not found.
std::vector<std::wstring> expanded(const std::wstring& argument) {
  const std::wstring folder = folderPart(argument);
  const std::wstring last = argument.substr(folder.size());
  if (last.find_first_of(L"*?") == std::wstring::npos || argument[0] == L'-') return {argument};
  std::vector<std::wstring> matches;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(longPathForm(argument).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") matches.push_back(folder + name);
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
  }
  if (matches.empty()) matches.push_back(argument);
  return matches;
}

}  // namespace

std::string accessPath(const std::string& path) {
  return utf8FromUtf16(typedPathForm(utf16FromUtf8(path)));
}

std::string listedName(const std::string& path, const std::string& name) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(utf16FromUtf8(path).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return name;
  ::FindClose(search);
  return utf8FromUtf16(found.cFileName);
}

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
  // The narrow argv holds the arguments in the ANSI code page, a character that it
  // lacks already best-fitted or lost; the wide command line holds them as given.
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    // "/?" asks for the usage, as it does of every Windows program.
    if (std::wstring(wide[i]) == L"/?") {
      arguments.emplace_back("--help");
      continue;
    }
    for (const std::wstring& piece : unswallowed(wide[i])) {
      for (const std::wstring& path : expanded(piece)) arguments.push_back(utf8FromUtf16(path));
    }
  }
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
  // The root of a drive or of the current drive keeps its separator: "C:" alone is
  // the drive's current folder, and \\?\C: the volume itself.
  const bool afterDrive =
      separator >= 2 && path[separator - 1] == ':' && (separator == 2 || path.compare(0, 4, "\\\\?\\") == 0);
  if (separator == 0 || afterDrive) return {path.substr(0, separator + 1), path.substr(separator + 1)};
  return {path.substr(0, separator), path.substr(separator + 1)};
}

std::string joinPath(const std::string& path, const std::string& name) {
  // "C:" alone is the drive's current folder, to which a name is joined as it is.
  const bool ended =
      !path.empty() && (path.back() == '\\' || path.back() == '/' || (path.size() == 2 && path[1] == ':'));
  return ended ? path + name : path + "\\" + name;
}

}  // namespace maskpair
