#include "platform/png_entries.h"

#include <windows.h>

#include <string_view>

#include "platform/windows/long_path.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {

const std::size_t kMaxFileNameBytes = std::size_t{3} * 255;

namespace {

// Calls `visit` with every entry of the current folder but "." and "..", in the file
// system's own spelling (UTF-16); false when the folder could not be searched to its end.
template <typename Visit>
bool searchCurrentFolder(Visit visit) {
  const std::wstring pattern = pathInCurrentFolder("*");
  WIN32_FIND_DATAW found{};
  HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  // Not even "." was found: the folder could not be searched.
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  bool complete = true;
  for (;;) {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") visit(found);
    if (::FindNextFileW(search, &found) == 0) {
      complete = ::GetLastError() == ERROR_NO_MORE_FILES;
      break;
    }
  }
  ::FindClose(search);
  return complete;
}

}  // namespace

PngListing listPngEntries() {
  PngListing listing;
  // Every entry matched here: a wildcard would also match by the short 8.3 name
  // ("a.pngx" as "A~1.PNG").
  listing.complete = searchCurrentFolder([&](const WIN32_FIND_DATAW& found) {
    std::string name = utf8FromUtf16(found.cFileName);
    if (hasPngExtension(name)) {
      listing.entries.push_back({std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    }
  });
  return listing;
}

SubfolderListing listSubfolders() {
  SubfolderListing listing;
  listing.complete = searchCurrentFolder([&](const WIN32_FIND_DATAW& found) {
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    std::string name = utf8FromUtf16(found.cFileName);
    // Junctions and symbolic links alike are reparse points: never followed.
    const bool hidden = name[0] == '.' || (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    listing.folders.push_back({std::move(name), (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, hidden});
  });
  return listing;
}

}  // namespace maskpair
