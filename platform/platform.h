#pragma once
// What the batch front end needs of the machine beyond files and folders: a way to
// ask for a folder, a console, and a pause at the end. Tests replace all three.

#include <string>
#include <string_view>

#include "platform/console.h"

namespace maskpair {

enum class FolderChoiceKind {
  Chosen,     // path holds the chosen folder's absolute file-system path
  Cancelled,  // the user cancelled or closed the browser
  NoPath,     // an item was chosen, but it names no folder of the file system
};

struct FolderChoice {
  FolderChoiceKind kind = FolderChoiceKind::Cancelled;
  std::string path;
};

class Platform : public Console {
 public:
  // Shows a modal folder browser titled sjisTitle (Shift-JIS) and waits for the answer.
  virtual FolderChoice browseForFolder(std::string_view sjisTitle) = 0;
  // Waits for one key press when somebody is there to press one.
  virtual void pause() = 0;
  // After a run on paths from the command line: the same pause, but only where the
  // console would otherwise vanish with the tool (on Windows, a console of the tool's
  // own, as a double-click or a folder dropped on it gives). Never on Linux, whose
  // users start the tool from a shell that stays.
  virtual void pauseIfConsoleIsOwn() {}
};

}  // namespace maskpair
