#include "platform/png_entries.h"

#include <io.h>

#include <cerrno>

namespace maskpair {

PngListing listPngEntries() {
  PngListing listing;
  _finddata_t found{};
  errno = 0;
  const intptr_t search = ::_findfirst("*.png", &found);
  if (search == -1) {
    // ENOENT: nothing matches. Anything else: the folder could not be searched.
    listing.complete = errno == ENOENT;
    return listing;
  }
  for (;;) {
    std::string name = found.name;
    // The wildcard also matches by the short 8.3 name, so "a.pngx" (short name
    // "A~1.PNG") would come along; only names that really end in .png count.
    if (hasPngExtension(name)) listing.entries.push_back({std::move(name), (found.attrib & _A_SUBDIR) != 0});
    errno = 0;
    if (::_findnext(search, &found) != 0) {
      listing.complete = errno == ENOENT;  // ENOENT: no more entries
      break;
    }
  }
  ::_findclose(search);
  return listing;
}

}  // namespace maskpair
