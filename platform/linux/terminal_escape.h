#pragma once
// Names and paths as a terminal may be shown them: a file name must not be able to
// send the terminal commands (escape sequences, a bell, a new title) or forge a line.

#include <locale.h>

#include <string>
#include <string_view>

namespace maskpair {

class TerminalEscape {
 public:
  // Reads the codeset of the current LC_CTYPE locale (call setlocale first). Under an
  // ASCII codeset (C, POSIX) names are read as UTF-8, as the tool's own texts are
  // written then.
  TerminalEscape();
  ~TerminalEscape();
  TerminalEscape(const TerminalEscape&) = delete;
  TerminalEscape& operator=(const TerminalEscape&) = delete;

  // `bytes` with every control character written as a backslash escape, as `ls -b`
  // does: \a \b \t \n \v \f \r by letter, any other control byte as three octal digits
  // (ESC is \033, DEL \177, the C1 control U+009B in UTF-8 is \302\233, and in a
  // single-byte codeset that has it, the byte 0x9B is \233). A byte that is no
  // character of the codeset is escaped in octal too, and a backslash is doubled, so
  // that what is shown reads back as one name only. Printable characters of the
  // codeset, Japanese included, pass unchanged.
  std::string escape(std::string_view bytes) const;

 private:
  locale_t decoding_ = static_cast<locale_t>(0);
};

}  // namespace maskpair
