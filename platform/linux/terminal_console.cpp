#include "platform/linux/terminal_console.h"

#include <unistd.h>

#include <string>

namespace maskpair {
namespace {

bool isTerminal(std::FILE* stream) {
  const int fd = ::fileno(stream);
  return fd >= 0 && ::isatty(fd) != 0;
}

}  // namespace

TerminalConsole::TerminalConsole(std::FILE* out, std::FILE* err)
    : out_{out, isTerminal(out)}, err_{err, isTerminal(err)} {}

void TerminalConsole::write(const Stream& stream, std::initializer_list<TextPiece> pieces) {
  // Built whole first, so that one message is one write, never interleaved.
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
  // A reader that has gone (a closed pipe) is no reason to stop: the write fails with
  // EPIPE, since SIGPIPE is ignored, and the run goes on.
  std::fwrite(line.data(), 1, line.size(), stream.file);
  std::fflush(stream.file);
}

}  // namespace maskpair
