#pragma once
// What libpng said while it decoded one file, kept so that the tool can tell the user
// under the file's name: each kind of warning once, with how often it came, and the
// error that stopped the decoding. Fixed storage only, since libpng's handlers run
// where nothing may throw or allocate through C++.

#include <cstddef>
#include <cstdint>

namespace maskpair {

struct PngDiagnostics {
  // Kinds beyond these are only counted together: a file can make as many kinds as
  // it has chunk names.
  static constexpr std::size_t kMaxWarningKinds = 8;
  // Longer texts are cut; libpng's own stay well below.
  static constexpr std::size_t kMaxTextBytes = 255;

  struct Warning {
    char text[kMaxTextBytes + 1];  // zero-terminated
    std::uint64_t count;
  };

  Warning warnings[kMaxWarningKinds]{};
  std::size_t warningKinds = 0;     // in the order each kind first came
  std::uint64_t otherWarnings = 0;  // warnings of the kinds that did not fit
  char error[kMaxTextBytes + 1]{};  // empty unless libpng stopped with an error
  bool outOfMemory = false;         // an allocation of libpng's or zlib's failed

  // Counts `text` under its kind, a new kind when no earlier warning said the same.
  void noteWarning(const char* text) noexcept;
  void noteError(const char* text) noexcept;
};

}  // namespace maskpair
