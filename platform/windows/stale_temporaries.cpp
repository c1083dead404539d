/*
 * Clears one folder of leftover temporaries in two passes: the names are collected first, then
 * each file is opened and judged by its age and by the process its name carries. The checks and
 * the deletion use the same handle, so the file examined is the file removed. A file that cannot
 * be opened or examined stays, and the caller is told nothing.
 */
#include "platform/windows/stale_temporaries.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace maskpair {
namespace {

constexpr std::wstring_view kPrefix = L".maskpair-";
constexpr std::wstring_view kSuffix = L".tmp";
// Far longer than any run takes from closing its temporary to moving it into place.
constexpr ULONGLONG kSettledAfter100ns = 60ULL * 10000000ULL;

// Ten digits are enough for the largest process id a DWORD holds, 4294967295. Signs and blanks,
// which wcstoul would accept, are refused here.
bool allDigits(std::wstring_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// The process id in a temporary's name; false when `name` is none.
bool temporaryOf(std::wstring_view name, DWORD& process) {
  // The name must be longer than prefix and suffix together, so the two cannot overlap and the
  // length computed for `middle` cannot wrap.
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  // ".maskpair-1234-7.tmp" leaves "1234-7", which gives process 1234; "1234-7-8" is refused, as a
  // dash is no digit.
  const std::wstring_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const std::size_t dash = middle.find(L'-');
  if (dash == std::wstring_view::npos || !allDigits(middle.substr(0, dash)) ||
      !allDigits(middle.substr(dash + 1)))
    return false;
  process = static_cast<DWORD>(std::wcstoul(std::wstring(middle.substr(0, dash)).c_str(), nullptr, 10));
  return true;
}

bool processAlive(DWORD process) {
  HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, process);
  if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // somebody else's, alive
  // A process handle is signalled once the process has ended, so a wait of no length that times
  // out means it still runs. An id since reused by another process counts as alive too.
  const bool alive = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  ::CloseHandle(handle);
  return alive;
}

ULONGLONG asNumber(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void removeIfStale(const std::wstring& path, DWORD process) {
  // Shared with nobody: refused while anybody else has it open.
  HANDLE file = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information{};
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // A link is opened itself, not its target, so its reparse attribute shows here and it is left
  // alone.
  const bool plainFile =
      ::GetFileInformationByHandle(file, &information) != 0 &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  // Adding to the write time, not subtracting it from `now`, keeps a file stamped in the future
  // from wrapping round to a huge age.
  const bool settled = asNumber(now) > asNumber(information.ftLastWriteTime) + kSettledAfter100ns;
  // Files with this process's own id go by age alone.
  if (plainFile && (settled || (process != ::GetCurrentProcessId() && !processAlive(process)))) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ::CloseHandle(file);
}

}  // namespace

void removeStaleTemporaries(const std::wstring& folderPrefix) noexcept {
  try {
    // Deleting starts only after the search is closed, so it cannot disturb the listing.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = folderPrefix + L".maskpair-*.tmp";
    HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      DWORD process = 0;
      // The wildcard lets through names without the two numbers, so each is checked in full.
      if (temporaryOf(found.cFileName, process)) names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
    for (const std::wstring& name : names) {
      DWORD process = 0;
      // Cannot fail here, since each listed name has passed it before; it is called again for the
      // id.
      temporaryOf(name, process);
      removeIfStale(folderPrefix + name, process);
    }
  } catch (...) {
    // No memory for the list: nothing is cleared away this time.
  }
}

}  // namespace maskpair
