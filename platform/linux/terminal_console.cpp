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
  // A run in the background (`maskpair d &`) draws nothing over the shell's prompt
  // and whatever the job in the foreground shows.
  const int fd = ::fileno(err_.file);
  if (::tcgetpgrp(fd) != ::getpgrp()) {
    eraseStatusLine();
    return;
  }
  // Resized since it was drawn: the old line goes first, however many rows it now takes.
  const std::size_t columns = terminalColumns(fd);
  if (statusColumns_ != 0 && columns != statusWidth_) eraseStatusLine();
  // One column short of the width: a line that fills the row would move the cursor
  // to the next one on some terminals, and the erase would miss it.
  std::size_t taken = 0;
  const std::string cut = cutToColumns(line(err_, pieces), columns > 1 ? columns - 1 : 1, &taken);
  writeText(err_.file, "\r" + cut + "\x1b[K");
  statusColumns_ = taken > 0 ? taken : 1;
  statusWidth_ = columns;
}

void TerminalConsole::eraseStatusLine() {
  if (!err_.terminal || statusColumns_ == 0) return;
  // A terminal narrowed since the line was drawn wraps it onto more rows (most
  // rewrap their lines): the cursor goes up to the first of them, and all are cleared.
  const std::size_t columns = terminalColumns(::fileno(err_.file));
  const std::size_t rows = (statusColumns_ + columns - 1) / columns;
  statusColumns_ = 0;
  if (rows <= 1) {
    writeText(err_.file, "\r\x1b[K");
    return;
  }
  writeText(err_.file, "\r\x1b[" + std::to_string(rows - 1) + "A\x1b[J");
}

bool TerminalConsole::statusLineOutdated() const {
  return statusColumns_ != 0 && terminalColumns(::fileno(err_.file)) != statusWidth_;
}

}  // namespace maskpair
