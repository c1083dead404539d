#pragma once
// Conversion of the tool's Shift-JIS texts to the codeset of the user's locale.

#include <string>
#include <string_view>

namespace maskpair {

class SjisText {
 public:
  // Reads the codeset of the current LC_CTYPE locale (call setlocale first).
  SjisText();
  ~SjisText();
  SjisText(const SjisText&) = delete;
  SjisText& operator=(const SjisText&) = delete;

  // The text in the locale's codeset: unchanged for a Shift-JIS or CP932 locale,
  // converted otherwise; UTF-8 where the locale's codeset cannot hold Japanese.
  std::string toLocale(std::string_view sjis) const;

 private:
  void* converter_ = nullptr;  // iconv_t, or null when the text passes unchanged
};

// Whether `codeset` (as nl_langinfo names it) is plain ASCII, as C and POSIX report:
// a codeset that cannot hold Japanese at all.
bool isAsciiCodeset(const char* codeset);

// The text in UTF-8, whatever the locale: what the desktop's dialogs read their
// arguments as. A character without a UTF-8 form becomes '?'.
std::string sjisToUtf8(std::string_view sjis);

}  // namespace maskpair
