#include "platform/png_entries.h"

#include <windows.h>

#include "platform/windows/long_path.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {

const std::size_t kMaxFileNameBytes = std::size_t{3} * 255;

PngListing listPngEntries() {
  PngListing listing;
  // Every entry, in the file system's own spelling (UTF-16), matched here: a
  // wildcard would also match by the short 8.3 name ("a.pngx" as "A~1.PNG").
  const std::wstring pattern = pathInCurrentFolder("*");
  WIN32_FIND_DATAW found{};
  HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // Not even "." was found: the folder could not be searched.
    listing.complete = ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return listing;
  }
  for (;;) {
    std::string name = utf8FromUtf16(found.cFileName);
    if (name != "." && name != ".." && hasPngExtension(name)) {
      listing.entries.push_back({std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    }
    if (::FindNextFileW(search, &found) == 0) {
      listing.complete = ::GetLastError() == ERROR_NO_MORE_FILES;
      break;
    }
  }
  ::FindClose(search);
  return listing;
}

SubfolderListing listSubfolders() {
  SubfolderListing listing;
  const std::wstring pattern = pathInCurrentFolder("*");
  WIN32_FIND_DATAW found{};
  HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    listing.complete = ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return listing;
  }
  for (;;) {
    const DWORD attributes = found.dwFileAttributes;
    std::string name = utf8FromUtf16(found.cFileName);
    if (name != "." && name != ".." && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // Junctions and symbolic links alike are reparse points: never followed.
      const bool hidden = name[0] == '.' || (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      listing.folders.push_back({std::move(name), (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, hidden});
    }
    if (::FindNextFileW(search, &found) == 0) {
      listing.complete = ::GetLastError() == ERROR_NO_MORE_FILES;
      break;
    }
  }
  ::FindClose(search);
  return listing;
}

}  // namespace maskpair
