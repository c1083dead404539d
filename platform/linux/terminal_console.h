#pragma once
// The real console: standard output and standard error of the process.

#include <cstddef>
#include <cstdio>

#include "platform/console.h"
#include "platform/linux/sjis_text.h"
#include "platform/linux/terminal_escape.h"

namespace maskpair {

// Texts of the tool's own go out in the locale's codeset. Names and paths go out
// exactly as they are, except to a terminal: there their control characters are
// escaped (see TerminalEscape), each stream judged on its own.
class TerminalConsole : public Console {
 public:
  TerminalConsole(std::FILE* out, std::FILE* err);
  void writeOut(std::initializer_list<TextPiece> pieces) override { write(out_, pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { write(err_, pieces); }
  bool showsStatusLine() const override { return err_.terminal; }
  void drawStatusLine(std::initializer_list<TextPiece> pieces) override;
  void eraseStatusLine() override;
  bool statusLineOutdated() const override;

  const SjisText& text() const { return text_; }

 private:
  struct Stream {
    std::FILE* file;
    bool terminal;
  };
  std::string line(const Stream& stream, std::initializer_list<TextPiece> pieces) const;
  void write(const Stream& stream, std::initializer_list<TextPiece> pieces);

  Stream out_;
  Stream err_;
  // The status line on the terminal: the columns it took (0: none is shown), and the
  // terminal's width when it was drawn.
  std::size_t statusColumns_ = 0;
  std::size_t statusWidth_ = 0;
  SjisText text_;
  TerminalEscape escape_;
};

}  // namespace maskpair
