#pragma once
// Narrow text of a Windows code page as UTF-16, for writing to a console whatever
// code page the console itself uses.

#include <string>
#include <string_view>

namespace maskpair {

inline constexpr unsigned kShiftJisCodePage = 932;

// `bytes` read in the code page `codePage` (932, CP_ACP, ...). Bytes that do not
// belong to the code page come out as the code page's stand-in character.
std::wstring utf16FromCodePage(unsigned codePage, std::string_view bytes);

}  // namespace maskpair
