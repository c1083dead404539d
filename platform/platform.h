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
};

}  // namespace maskpair
