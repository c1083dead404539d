#pragma once
// The real console: standard output and standard error of the process.

#include <cstdio>

#include "platform/console.h"
#include "platform/linux/sjis_text.h"

namespace maskpair {

class TerminalConsole : public Console {
 public:
  TerminalConsole(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  void writeOut(std::initializer_list<TextPiece> pieces) override { write(out_, pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { write(err_, pieces); }

  const SjisText& text() const { return text_; }

 private:
  void write(std::FILE* stream, std::initializer_list<TextPiece> pieces);

  std::FILE* out_;
  std::FILE* err_;
  SjisText text_;
};

}  // namespace maskpair
