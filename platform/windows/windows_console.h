#pragma once
// The real console on Windows: standard output and standard error of the process.
//
// Paths and names come as UTF-8. Redirected to a file or a pipe, the tool's Shift-JIS
// texts go out through printf exactly as stored, and paths and names in the ANSI code
// page, a character that it lacks as '?'. On a console, the texts are read in code
// page 932 and everything is written as UTF-16, so that it reads right whatever code
// page the console uses, and no name loses a character; the control characters of
// names and paths are shown escaped there, as on a Linux terminal.

#include <cstdio>

#include "platform/console.h"

namespace maskpair {

class WindowsConsole : public Console {
 public:
  void writeOut(std::initializer_list<TextPiece> pieces) override;
  void writeErr(std::initializer_list<TextPiece> pieces) override;
  bool showsStatusLine() const override;
  void drawStatusLine(std::initializer_list<TextPiece> pieces) override;
  void eraseStatusLine() override;
};

}  // namespace maskpair
