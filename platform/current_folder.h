#pragma once
// Entering the folder that a batch works in, and coming back to where the run began.

#include <memory>
#include <string>

namespace maskpair {

// Makes `path` the current folder. Returns false, leaving the current folder as it
// was, when the path names no folder that can be entered.
bool enterFolder(const std::string& path);

// The folder that was current when it was made: paths given on the command line are
// relative to it, however many folders the run has entered since.
class StartingFolder {
 public:
  StartingFolder();
  ~StartingFolder();
  StartingFolder(const StartingFolder&) = delete;
  StartingFolder& operator=(const StartingFolder&) = delete;

  // Makes it the current folder again; false when it is gone or cannot be entered.
  bool enter() const;

 private:
  struct Mark;
  std::unique_ptr<Mark> mark_;
};

}  // namespace maskpair
