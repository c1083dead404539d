#include "platform/linux/terminal_console.h"

#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/linux/terminal_columns.h"
#include "platform/linux/write_all.h"

namespace maskpair {
namespace {

// Straight to the descriptor, past the stream's buffer (which nothing else fills), so
// that a stream left non-blocking by another program loses no word: the write waits.
void writeText(std::FILE* stream, std::string_view text) {
  const int fd = ::fileno(stream);
  if (fd >= 0) writeAll(fd, {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}});
}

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
  writeText(stream.file, line);
}

void TerminalConsole::drawStatusLine(std::initializer_list<TextPiece> pieces) {
  if (!err_.terminal) return;
  // One column short of the width: a line that fills the row would move the cursor
  // to the next one on some terminals, and the erase would miss it.
  const std::size_t columns = terminalColumns(::fileno(err_.file));
  const std::string shown = "\r" + cutToColumns(line(err_, pieces), columns > 1 ? columns - 1 : 1) + "\x1b[K";
  writeText(err_.file, shown);
}

void TerminalConsole::eraseStatusLine() {
  if (!err_.terminal) return;
  writeText(err_.file, "\r\x1b[K");
}

}  // namespace maskpair
