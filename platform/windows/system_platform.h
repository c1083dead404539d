#pragma once
// The real platform on Windows: the shell's folder browser, the process's console
// and the command interpreter's pause.

#include "platform/platform.h"
#include "platform/windows/windows_console.h"

namespace maskpair {

class SystemPlatform : public Platform {
 public:
  void writeOut(std::initializer_list<TextPiece> pieces) override { console_.writeOut(pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { console_.writeErr(pieces); }
  bool showsStatusLine() const override { return console_.showsStatusLine(); }
  void drawStatusLine(std::initializer_list<TextPiece> pieces) override { console_.drawStatusLine(pieces); }
  void eraseStatusLine() override { console_.eraseStatusLine(); }
  bool statusLineOutdated() const override { return console_.statusLineOutdated(); }
  FolderChoice browseForFolder(std::string_view sjisTitle) override;
  void pause() override;
  void pauseIfConsoleIsOwn() override;

 private:
  WindowsConsole console_;
};

}  // namespace maskpair
