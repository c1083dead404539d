#include "platform/windows/utf8_names.h"

#include <cstdint>

namespace maskpair {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void appendUtf16(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (code >> 10));
    out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
  }
}

// The code point of the sequence at name[at] and its length in bytes, or
// {kReplacement, 1} when the bytes there are no sequence. Surrogate code points are
// taken, as utf8FromUtf16 writes them for lone surrogates; a pair written that way
// (which utf8FromUtf16 never writes) is taken as its two units.
std::pair<char32_t, std::size_t> decodeAt(std::string_view name, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(name[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (name.size() - at < length) return {kReplacement, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(name[at + i]);
    if ((next & 0xC0) != 0x80) return {kReplacement, 1};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF) return {kReplacement, 1};
  return {code, length};
}

}  // namespace

std::string utf8FromUtf16(std::wstring_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char32_t unit = static_cast<std::uint16_t>(name[i]);
    if (isHighSurrogate(unit) && i + 1 < name.size() &&
        isLowSurrogate(static_cast<std::uint16_t>(name[i + 1]))) {
      const char32_t low = static_cast<std::uint16_t>(name[++i]);
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      appendUtf8(out, unit);  // a lone surrogate as its own code point
    }
  }
  return out;
}

std::wstring utf16FromUtf8(std::string_view name) {
  std::wstring out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto [code, length] = decodeAt(name, at);
    appendUtf16(out, code);
    at += length;
  }
  return out;
}

}  // namespace maskpair
