#include "platform/windows/code_page_text.h"

#include <windows.h>

#include <limits>

namespace maskpair {

std::wstring utf16FromCodePage(unsigned codePage, std::string_view bytes) {
  // The tool's texts and paths are short; anything beyond int's range is not text.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int inBytes = static_cast<int>(bytes.size());
  const int units = ::MultiByteToWideChar(codePage, 0, bytes.data(), inBytes, nullptr, 0);
  if (units <= 0) return {};
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  if (::MultiByteToWideChar(codePage, 0, bytes.data(), inBytes, text.data(), units) != units) return {};
  return text;
}

std::string codePageFromUtf16(unsigned codePage, std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  // The ANSI code page may itself be UTF-8 (a setting of newer systems).
  if (codePage == CP_ACP) codePage = ::GetACP();
  // UTF-8 and a few others take no stand-in; they lack no character anyway.
  const bool takesStandIn = codePage != CP_UTF8 && codePage != CP_UTF7;
  // No ANSI code page has a character beyond 16 bits: one such is one '?', not two.
  std::wstring units(text);
  if (takesStandIn) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
      const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
                        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      units[kept++] = pair ? L'?' : units[i];
      if (pair) ++i;
    }
    units.resize(kept);
  }
  text = units;
  const int inUnits = static_cast<int>(text.size());
  const DWORD flags = takesStandIn ? WC_NO_BEST_FIT_CHARS : 0;
  const char* standIn = takesStandIn ? "?" : nullptr;
  const int bytes =
      ::WideCharToMultiByte(codePage, flags, text.data(), inUnits, nullptr, 0, standIn, nullptr);
  if (bytes <= 0) return {};
  std::string result(static_cast<std::size_t>(bytes), '\0');
  if (::WideCharToMultiByte(codePage, flags, text.data(), inUnits, result.data(), bytes, standIn, nullptr) !=
      bytes) {
    return {};
  }
  return result;
}

}  // namespace maskpair
