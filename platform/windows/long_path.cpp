#include "platform/windows/long_path.h"

#include <windows.h>

#include "platform/windows/utf8_names.h"

namespace maskpair {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

std::wstring& currentFolder() {
  static std::wstring folder;  // empty: the process's current directory
  return folder;
}

bool isAbsoluteDrivePath(std::wstring_view path) {
  return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// What GetFullPathNameW makes of `path`: absolute, and tidied as the plain form is.
std::wstring fullPath(std::wstring_view path) {
  std::wstring terminated(path);
  const DWORD needed = ::GetFullPathNameW(terminated.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return terminated;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(terminated.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return terminated;
  full.resize(length);
  return full;
}

// `path` with its slashes made backslashes, which the \\?\ form takes as the only
// separator; no name holds a slash, so nothing else changes.
std::wstring withBackslashes(std::wstring_view path) {
  std::wstring result(path);
  for (wchar_t& c : result) {
    if (c == L'/') c = L'\\';
  }
  return result;
}

}  // namespace

std::wstring longPathForm(std::wstring_view path) {
  if (path.substr(0, kLongPrefix.size()) == kLongPrefix) return std::wstring(path);
  if (isAbsoluteDrivePath(path)) return std::wstring(kLongPrefix) + withBackslashes(path);
  if (path.size() > 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/')) {
    return std::wstring(kLongUncPrefix) + withBackslashes(path.substr(2));
  }
  // No folder browser gives such a path; only a relative one must be resolved.
  std::wstring full = fullPath(path);
  return full.substr(0, 2) == L"\\\\" || !isAbsoluteDrivePath(full) ? full : std::wstring(kLongPrefix) + full;
}

std::wstring typedPathForm(std::wstring_view path) {
  if (path.substr(0, kLongPrefix.size()) == kLongPrefix) return std::wstring(path);
  constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
  const bool device = path.substr(0, kDevicePrefix.size()) == kDevicePrefix;
  std::wstring full = fullPath(path);
  // Tidied into a device that was not asked for ("NUL.png" into \\.\NUL): the folder
  // is tidied alone, and the name joined to it as typed.
  if (!device && full.substr(0, kDevicePrefix.size()) == kDevicePrefix) {
    const std::size_t separator = path.find_last_of(L"\\/");
    const std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    std::wstring folder = fullPath(separator == std::wstring_view::npos ? std::wstring_view(L".")
                                                                        : path.substr(0, separator + 1));
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    full = folder + std::wstring(name);
  }
  if (full.substr(0, kDevicePrefix.size()) == kDevicePrefix)
    return std::wstring(kLongPrefix) + full.substr(kDevicePrefix.size());
  return longPathForm(full);
}

void setCurrentFolder(std::wstring folder) {
  currentFolder() = std::move(folder);
}

std::wstring pathInCurrentFolder(std::string_view name) {
  std::wstring path = currentFolder().empty() ? longPathForm(fullPath(L".")) : currentFolder();
  if (name.empty()) return path;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path + utf16FromUtf8(name);
}

}  // namespace maskpair
