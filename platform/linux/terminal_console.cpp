#include "platform/linux/terminal_console.h"

#include <unistd.h>

#include <string>

#include "platform/linux/terminal_columns.h"

namespace maskpair {
namespace {

bool isTerminal(std::FILE* stream) {
  const int fd = ::fileno(stream);
  return fd >= 0 && ::isatty(fd) != 0;
}

}  // namespace

TerminalConsole::TerminalConsole(std::FILE* out, std::FILE* err)
    : out_{out, isTerminal(out)}, err_{err, isTerminal(err)} {}

std::string TerminalConsole::line(const Stream& stream, std::initializer_list<TextPiece> pieces) const {
  std::string line;
  for (const TextPiece& piece : pieces) {
    if (!piece.verbatim) {
      line += text_.toLocale(piece.bytes);
    } else if (stream.terminal) {
      line += escape_.escape(piece.bytes);
    } else {
      line.append(piece.bytes);  // a pipe or a file gets the file system's bytes
    }
  }
  return line;
}

void TerminalConsole::write(const Stream& stream, std::initializer_list<TextPiece> pieces) {
  // Built whole first, so that one message is one write, never interleaved.
  const std::string line = this->line(stream, pieces);
  // A reader that has gone (a closed pipe) is no reason to stop: the write fails with
  // EPIPE, since SIGPIPE is ignored, and the run goes on.
  std::fwrite(line.data(), 1, line.size(), stream.file);
  std::fflush(stream.file);
}

void TerminalConsole::drawStatusLine(std::initializer_list<TextPiece> pieces) {
  if (!err_.terminal) return;
  // One column short of the width: a line that fills the row would move the cursor
  // to the next one on some terminals, and the erase would miss it.
  const std::size_t columns = terminalColumns(::fileno(err_.file));
  const std::string shown = "\r" + cutToColumns(line(err_, pieces), columns > 1 ? columns - 1 : 1) + "\x1b[K";
  std::fwrite(shown.data(), 1, shown.size(), err_.file);
  std::fflush(err_.file);
}

void TerminalConsole::eraseStatusLine() {
  if (!err_.terminal) return;
  std::fputs("\r\x1b[K", err_.file);
  std::fflush(err_.file);
}

}  // namespace maskpair
