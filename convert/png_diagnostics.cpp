/*
 * Copies messages into fixed-size buffers, cut to fit, and counts a repeated warning instead of
 * storing it again, without allocating memory.
 */
#include "convert/png_diagnostics.h"

#include <cstring>

namespace maskpair {
namespace {

template <std::size_t N>
void copyCut(char (&destination)[N], const char* text) {
  if (text == nullptr) text = "";
  std::size_t length = 0;
  while (length + 1 < N && text[length] != '\0') ++length;
  std::memcpy(destination, text, length);
  destination[length] = '\0';
}

// Whether `text`, cut as it would be stored, is `stored`.
template <std::size_t N>
bool sameAsStored(const char (&stored)[N], const char* text) {
  if (text == nullptr) text = "";
  // At most N - 1 bytes were stored, so longer texts that differ only after those count as one
  // warning.
  return std::strncmp(stored, text, N - 1) == 0;
}

}  // namespace

void PngDiagnostics::noteWarning(const char* text) noexcept {
  for (std::size_t i = 0; i < warningKinds; ++i) {
    if (sameAsStored(warnings[i].text, text)) {
      ++warnings[i].count;
      return;
    }
  }
  // Once the table is full, new texts are only counted together; stored ones still match above.
  if (warningKinds == kMaxWarningKinds) {
    ++otherWarnings;
    return;
  }
  copyCut(warnings[warningKinds].text, text);
  warnings[warningKinds].count = 1;
  ++warningKinds;
}

void PngDiagnostics::noteError(const char* text) noexcept {
  // A later error replaces the earlier one.
  copyCut(error, text);
}

}  // namespace maskpair
