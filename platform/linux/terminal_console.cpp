#include "platform/linux/terminal_console.h"

#include <string>

namespace maskpair {

void TerminalConsole::write(std::FILE* stream, std::initializer_list<TextPiece> pieces) {
  // Built whole first, so that one message is one write, never interleaved.
  std::string line;
  for (const TextPiece& piece : pieces) {
    if (piece.verbatim) {
      line.append(piece.bytes);
    } else {
      line += text_.toLocale(piece.bytes);
    }
  }
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace maskpair
