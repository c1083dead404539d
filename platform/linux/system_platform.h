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
  FolderChoice browseForFolder(std::string_view sjisTitle) override;
  void pause() override;

 private:
  TerminalConsole console_;
};

}  // namespace maskpair
