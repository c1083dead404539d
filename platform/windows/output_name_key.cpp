#include "platform/output_name_key.h"

#include <windows.h>

#include <limits>

#include "platform/windows/utf8_names.h"

namespace maskpair {

std::string outputNameKey(const std::string& name) {
  const std::wstring wide = utf16FromUtf8(name);
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return name;
  std::wstring upper(wide.size(), L'\0');
  // Capitals by the file system's rules (not the linguistic ones, which are the
  // user's language's), one unit for one unit, in no language's locale.
  const int units =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                      upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (units != static_cast<int>(wide.size())) return name;
  return utf8FromUtf16(upper);
}

}  // namespace maskpair
