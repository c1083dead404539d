#pragma once
// Places where a display server would listen, for tests of how the tool tells a
// display that answers from one that does not. A stand-in accepts connections and
// says nothing: enough for the tool to find the display there, never enough to show
// a window on it.

#include <string>

#include "tests/support/temp_dir.h"

namespace maskpair::testing {

// An X display, ":<number>", listening on the abstract socket "@/tmp/.X11-unix/X<number>"
// (nothing is made in the file system), on a number no other display has.
class StandInXDisplay {
 public:
  StandInXDisplay();
  ~StandInXDisplay();
  StandInXDisplay(const StandInXDisplay&) = delete;
  StandInXDisplay& operator=(const StandInXDisplay&) = delete;
  const std::string& name() const { return name_; }  // empty when no socket could be had

 private:
  int fd_ = -1;
  std::string name_;
};

// A Wayland display: a socket named `name()` in the folder `runtimeFolder()`.
class StandInWaylandDisplay {
 public:
  StandInWaylandDisplay();
  ~StandInWaylandDisplay();
  StandInWaylandDisplay(const StandInWaylandDisplay&) = delete;
  StandInWaylandDisplay& operator=(const StandInWaylandDisplay&) = delete;
  const std::string& runtimeFolder() const { return folder_.path(); }
  std::string name() const { return "wayland-test"; }
  bool listening() const { return fd_ >= 0; }

 private:
  TempDir folder_;
  int fd_ = -1;
};

// The number of an X display that nobody serves: no abstract or file-system socket
// and no TCP port on localhost, at the moment it is picked.
int unservedXDisplayNumber();

}  // namespace maskpair::testing
