/*
 * Checks a name's ending with ASCII-only case folding, so the locale has no say.
 */
#include "platform/png_entries.h"

namespace maskpair {
namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool hasPngExtension(const std::string& name) {
  static constexpr char kExtension[] = ".png";
  constexpr std::size_t kLength = sizeof kExtension - 1;
  if (name.size() < kLength) return false;
  for (std::size_t i = 0; i < kLength; ++i) {
    // For "a.PNG" the comparison starts at index 1; a bare ".png" matches too.
    if (asciiLower(name[name.size() - kLength + i]) != kExtension[i]) return false;
  }
  return true;
}

}  // namespace maskpair
