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

}  // namespace maskpair
