#pragma once
// Names between the Windows file system and the rest of the tool. The file system
// spells names in UTF-16; the layers above carry them as UTF-8. Both conversions
// lose nothing: a lone surrogate, which NTFS allows in a name but UTF-8 has no
// character for, is carried in the three bytes UTF-8 would give its code point
// (the generalised UTF-8 known as WTF-8), so that it comes back as the same unit.

#include <string>
#include <string_view>

namespace maskpair {

// `name` as the layers above carry it.
std::string utf8FromUtf16(std::wstring_view name);

// The UTF-16 name that utf8FromUtf16 made `name` from. Bytes that are no UTF-8
// (which no name from the file system gives) become U+FFFD, one for each byte.
std::wstring utf16FromUtf8(std::string_view name);

}  // namespace maskpair
