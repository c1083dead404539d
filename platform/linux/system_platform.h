#pragma once
// The real platform on Linux: the process's terminal, standard streams and desktop.

#include "platform/linux/terminal_console.h"
#include "platform/platform.h"

namespace maskpair {

class SystemPlatform : public Platform {
 public:
  SystemPlatform();
  void writeOut(std::initializer_list<TextPiece> pieces) override { console_.writeOut(pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { console_.writeErr(pieces); }
  bool showsStatusLine() const override { return console_.showsStatusLine(); }
  void drawStatusLine(std::initializer_list<TextPiece> pieces) override { console_.drawStatusLine(pieces); }
  void eraseStatusLine() override { console_.eraseStatusLine(); }
  bool statusLineOutdated() const override { return console_.statusLineOutdated(); }
  // Standard input that is a pipe, a socket or a regular file means a script is talking: the
  // folder is read from it and no dialog is opened. Otherwise (a terminal, /dev/null
  // as a menu launch gives) the desktop's dialog where one can be shown, else the
  // console; the prompt appears only when standard input is a terminal, and on it.
  FolderChoice browseForFolder(std::string_view sjisTitle) override;
  // Waits for a key only when standard input is a terminal, prompting on it.
  void pause() override;

 private:
  TerminalConsole console_;
};

}  // namespace maskpair
