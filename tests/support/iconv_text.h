#pragma once
// Converting test texts between codesets with iconv, strictly: a byte that does not
// convert is an error here, never quietly replaced.

#include <iconv.h>

#include <string>
#include <string_view>

namespace maskpair::testing {

// `text` converted from the codeset `from` to `to`, or "<failed>" (or "<no converter>")
// so that a comparison shows what went wrong.
inline std::string convertText(std::string_view text, const char* from, const char* to) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());  // iconv's signature is not const-correct
  std::size_t inLeft = text.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  std::size_t result = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
  if (result != static_cast<std::size_t>(-1)) result = ::iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  ::iconv_close(cd);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return "<failed>";
  out.resize(out.size() - dstLeft);
  return out;
}

// The tool's stored Shift-JIS text in UTF-8, converted here independently of the tool.
inline std::string utf8FromSjis(std::string_view sjis) {
  return convertText(sjis, "SHIFT_JIS", "UTF-8");
}

}  // namespace maskpair::testing
