#include "platform/linux/sjis_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace maskpair {
namespace {

bool sameIgnoringCase(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

bool namedAmong(const char* codeset, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [codeset](const char* name) { return sameIgnoringCase(codeset, name); });
}

bool isShiftJisCodeset(const char* codeset) {
  return namedAmong(codeset, {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"});
}

iconv_t invalidConverter() {
  return reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr): iconv_open's own error value
}

// Whether `cd` converts a sample of what the texts are made of: kana, kanji, a
// full-width exclamation mark and a Greek letter (フォルダ変換終了！α).
bool holdsJapanese(iconv_t cd) {
  static const char kSample[] =
      "\x83\x74\x83\x48\x83\x8b\x83\x5f\x95\xcf\x8a\xb7\x8f\x49\x97\xb9\x81\x49\x83\xbf";
  char* in = const_cast<char*>(kSample);  // iconv's signature is not const-correct
  size_t inLeft = sizeof kSample - 1;
  char out[64];
  char* dst = out;
  size_t dstLeft = sizeof out;
  const bool converted = iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return converted;
}

// The bytes of the Shift-JIS character starting at `at`: two for a lead byte with a
// trail byte after it, one otherwise.
size_t characterLength(const char* at, size_t left) {
  const auto lead = static_cast<unsigned char>(at[0]);
  const bool isLead = (lead >= 0x81 && lead <= 0x9f) || (lead >= 0xe0 && lead <= 0xfc);
  if (!isLead || left < 2) return 1;
  const auto trail = static_cast<unsigned char>(at[1]);
  return (trail >= 0x40 && trail <= 0xfc && trail != 0x7f) ? 2 : 1;
}

// Converts with `cd` (from CP932), one '?' for each character the target cannot show.
std::string convertSjis(iconv_t cd, std::string_view sjis) {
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
      // A character the codeset cannot show: write one '?' for the whole of it and
      // go on, so that one unshowable character never hides the whole message.
      const size_t skipped = characterLength(in, inLeft);
      in += skipped;
      inLeft -= skipped;
      if (dstLeft == 0) break;
      *dst++ = '?';
      --dstLeft;
    }
  }
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

bool isAsciiCodeset(const char* codeset) {
  return namedAmong(codeset, {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646", ""});
}

SjisText::SjisText() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) codeset = "";
  if (isShiftJisCodeset(codeset)) return;
  // The texts are read as CP932, a superset of Shift-JIS that gives the same
  // characters for every byte the tool stores.
  // Under an ASCII codeset the user's terminal is far more likely to show UTF-8 than
  // question marks.
  iconv_t cd = isAsciiCodeset(codeset) ? invalidConverter() : iconv_open(codeset, "CP932");
  // A codeset without Japanese (Latin-1, say) would show nothing but question marks;
  // the user's terminal is more likely to show UTF-8 than that.
  if (cd != invalidConverter() && !holdsJapanese(cd)) {
    iconv_close(cd);
    cd = invalidConverter();
  }
  if (cd == invalidConverter()) cd = iconv_open("UTF-8", "CP932");
  if (cd != invalidConverter()) converter_ = cd;
}

SjisText::~SjisText() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

std::string SjisText::toLocale(std::string_view sjis) const {
  if (converter_ == nullptr || sjis.empty()) return std::string(sjis);
  return convertSjis(static_cast<iconv_t>(converter_), sjis);
}

std::string sjisToUtf8(std::string_view sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == invalidConverter()) return std::string(sjis);
  std::string utf8 = convertSjis(cd, sjis);
  iconv_close(cd);
  return utf8;
}

}  // namespace maskpair
