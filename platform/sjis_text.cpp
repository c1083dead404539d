#include "platform/sjis_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace maskpair {
namespace {

bool sameIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool isShiftJisCodeset(const char* codeset) {
  for (const char* name : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
    if (sameIgnoringCase(codeset, name)) return true;
  }
  return false;
}

// Codesets that cannot hold Japanese at all: C and POSIX report ASCII under one of
// these names. The user's terminal is far more likely to show UTF-8 than question marks.
bool isAsciiCodeset(const char* codeset) {
  for (const char* name : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646", ""}) {
    if (sameIgnoringCase(codeset, name)) return true;
  }
  return false;
}

iconv_t invalidConverter() { return reinterpret_cast<iconv_t>(-1); }

}  // namespace

SjisText::SjisText() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) codeset = "";
  if (isShiftJisCodeset(codeset)) return;
  // The texts are read as CP932, a superset of Shift-JIS that gives the same
  // characters for every byte the tool stores.
  iconv_t cd = iconv_open(isAsciiCodeset(codeset) ? "UTF-8" : codeset, "CP932");
  if (cd == invalidConverter()) cd = iconv_open("UTF-8", "CP932");
  if (cd != invalidConverter()) converter_ = cd;
}

SjisText::~SjisText() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

std::string SjisText::toLocale(std::string_view sjis) const {
  if (converter_ == nullptr || sjis.empty()) return std::string(sjis);
  auto cd = static_cast<iconv_t>(converter_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state

  std::string out(sjis.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(sjis.data());  // iconv's signature is not const-correct
  size_t inLeft = sjis.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    } else {
      // A character the codeset cannot show: write '?' and go on, so that one
      // unshowable character never hides the whole message.
      ++in;
      --inLeft;
      if (dstLeft == 0) break;
      *dst++ = '?';
      --dstLeft;
    }
  }
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace maskpair
