#pragma once
// The real console on Windows: standard output and standard error of the process.
//
// Redirected to a file or a pipe, the tool's Shift-JIS texts and the paths go out
// through printf as bytes, exactly as stored and as the system spells them. On a
// console they are read in their own code pages (932 for the texts, the ANSI code
// page for paths) and written as UTF-16, so that they read right whatever code page
// the console uses.

#include <cstdio>

#include "platform/console.h"

namespace maskpair {

class WindowsConsole : public Console {
 public:
  void writeOut(std::initializer_list<TextPiece> pieces) override;
  void writeErr(std::initializer_list<TextPiece> pieces) override;
};

}  // namespace maskpair
