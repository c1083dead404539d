#pragma once
// The console seam: everything the tool says goes through a Console, so that tests
// can record it and the real one can convert Shift-JIS texts to the user's codeset.

#include <initializer_list>
#include <string_view>

namespace maskpair {

// One piece of a console line: either a Shift-JIS text of the tool's own, converted
// on output, or bytes from outside (a path, a file name) written exactly as they are.
struct TextPiece {
  std::string_view bytes;
  bool verbatim;
};

inline TextPiece sjisText(std::string_view bytes) {
  return {bytes, false};
}
inline TextPiece verbatimText(std::string_view bytes) {
  return {bytes, true};
}

class Console {
 public:
  virtual ~Console() = default;
  // Writes the pieces to standard output, in order, and flushes them.
  virtual void writeOut(std::initializer_list<TextPiece> pieces) = 0;
  // Writes the pieces to standard error, in order, and flushes them.
  virtual void writeErr(std::initializer_list<TextPiece> pieces) = 0;

  // A line of progress at the foot of standard error, drawn over in place: only where
  // standard error is a terminal, never into a file or a pipe. The caller erases it
  // before writing anything else, and calls these from one thread at a time.
  virtual bool showsStatusLine() const { return false; }
  // Draws the pieces as the status line, cut to the terminal's width.
  virtual void drawStatusLine(std::initializer_list<TextPiece> /*pieces*/) {}
  // Leaves the line empty with the cursor at its start.
  virtual void eraseStatusLine() {}
  // Whether the line drawn last no longer fits what the terminal is now (it was
  // resized): it is to be drawn again, even with nothing new to show.
  virtual bool statusLineOutdated() const { return false; }
};

}  // namespace maskpair
