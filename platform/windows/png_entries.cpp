#include "platform/png_entries.h"

#include <io.h>

namespace maskpair {

std::vector<DirectoryEntry> listPngEntries() {
  std::vector<DirectoryEntry> entries;
  _finddata_t found{};
  const intptr_t search = ::_findfirst("*.png", &found);
  if (search == -1) return entries;  // nothing matches, or the folder cannot be read
  do {
    std::string name = found.name;
    // The wildcard also matches by the short 8.3 name, so "a.pngx" (short name
    // "A~1.PNG") would come along; only names that really end in .png count.
    if (!hasPngExtension(name)) continue;
    entries.push_back({std::move(name), (found.attrib & _A_SUBDIR) != 0});
  } while (::_findnext(search, &found) == 0);
  ::_findclose(search);
  return entries;
}

}  // namespace maskpair
