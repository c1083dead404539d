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

}  // namespace maskpair
