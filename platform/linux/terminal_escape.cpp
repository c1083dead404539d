#include "platform/linux/terminal_escape.h"

#include <langinfo.h>

#include <cwchar>
#include <cwctype>

#include "platform/linux/sjis_text.h"

namespace maskpair {
namespace {

void appendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + ((byte >> 6) & 7));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

void appendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: appendOctal(out, byte);
  }
}

}  // namespace

TerminalEscape::TerminalEscape() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && isAsciiCodeset(codeset)) {
    decoding_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  }
  // Without C.UTF-8 every byte above ASCII is escaped, which is safe if not pretty.
  if (decoding_ == static_cast<locale_t>(0)) decoding_ = ::duplocale(LC_GLOBAL_LOCALE);
}

TerminalEscape::~TerminalEscape() {
  if (decoding_ != static_cast<locale_t>(0)) ::freelocale(decoding_);
}

std::string TerminalEscape::escape(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size());
  const locale_t previous = decoding_ != static_cast<locale_t>(0) ? ::uselocale(decoding_) : nullptr;
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < bytes.size()) {
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, bytes.data() + at, bytes.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) || length == 0) {
      // No character of the codeset (or a NUL): this byte alone, then start afresh.
      appendEscaped(out, static_cast<unsigned char>(bytes[at]));
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    const std::string_view piece = bytes.substr(at, length);
    // The byte, not the character: a Shift-JIS locale reads 0x5C as the yen sign, yet
    // a backslash is what it must not be confused with.
    if (piece == "\\") {
      out += "\\\\";
    } else if (std::iswcntrl(static_cast<std::wint_t>(character)) != 0) {
      for (char byte : piece) appendEscaped(out, static_cast<unsigned char>(byte));
    } else {
      out += piece;
    }
    at += length;
  }
  if (previous != nullptr) ::uselocale(previous);
  return out;
}

}  // namespace maskpair
