/*
 * Fits text to a terminal row: one function asks the terminal for its width, the other cuts a line
 * to a given width without splitting a character.
 */
#include "platform/linux/terminal_columns.h"

#include <sys/ioctl.h>

#include <cwchar>

namespace maskpair {

std::size_t terminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string cutToColumns(std::string_view text, std::size_t columns, std::size_t* taken) {
  std::mbstate_t state{};
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    wchar_t character = 0;
    std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    int width = 0;
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) || length == 0) {
      // Not a character of the locale (UTF-8 under C, say): the bytes of one UTF-8
      // sequence go together, counted wide.
      state = std::mbstate_t{};
      // A NUL in the text lands here too, as mbrtowc returns 0 for it; stepping at least one byte
      // keeps the loop moving.
      length = 1;
      while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80 &&
             length < 4) {
        ++length;
      }
      width = 2;
    } else {
      width = ::wcwidth(character);
      if (width < 0) width = 2;
    }
    // With 5 columns, three characters of width two stop at 4, so the cut may fall short of the
    // limit; a zero-width mark still fits on a full row.
    if (used + static_cast<std::size_t>(width) > columns) break;
    used += static_cast<std::size_t>(width);
    at += length;
  }
  if (taken != nullptr) *taken = used;
  return std::string(text.substr(0, at));
}

}  // namespace maskpair
