#pragma once
// Text between Windows code pages and UTF-16: the tool's Shift-JIS texts as
// characters, for a console of any code page, and names as what a code page can show.

#include <string>
#include <string_view>

namespace maskpair {

inline constexpr unsigned kShiftJisCodePage = 932;

// `bytes` read in the code page `codePage` (932, CP_ACP, ...). Bytes that do not
// belong to the code page come out as the code page's stand-in character.
std::wstring utf16FromCodePage(unsigned codePage, std::string_view bytes);

// `text` in the code page `codePage`, every character that the code page lacks shown
// as '?': never as a look-alike ("best fit"), which for some is a backslash.
std::string codePageFromUtf16(unsigned codePage, std::wstring_view text);

}  // namespace maskpair
