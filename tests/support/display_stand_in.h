#pragma once
// Places where a display server would listen, for tests of how the tool tells a
// display that answers from one that does not. A stand-in answers the first request
// of each connection with the first bytes of a server's reply and says nothing more:
// enough for the tool to find the display there, never enough to show a window on it.

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace maskpair::testing {

// Where an X server listens: X clients try these in turn for ":<number>".
enum class XListening {
  AbstractSocket,  // "@/tmp/.X11-unix/X<number>": nothing is made in the file system
  SocketFile,      // the socket file /tmp/.X11-unix/X<number>, removed again afterwards
  Tcp,             // TCP port 6000 + <number> on 127.0.0.1
};

// How a stand-in meets the connections made to it.
enum class Answering {
  Takes,   // accepts each and answers its first request, as a server does
  Silent,  // the kernel completes each connection, but nobody accepts or answers it
  Stalls,  // its queue of connections is full and it never accepts: a connect waits
  Closes,  // accepts each and closes it as soon as the first request came, unanswered
};

class ServingThread;  // accepts, and answers or closes, for Answering::Takes and Closes

// An X display, ":<number>", listening in one place only, on a number no other
// display has.
class StandInXDisplay {
 public:
  explicit StandInXDisplay(XListening where = XListening::AbstractSocket,
                           Answering answering = Answering::Takes);
  ~StandInXDisplay();
  StandInXDisplay(const StandInXDisplay&) = delete;
  StandInXDisplay& operator=(const StandInXDisplay&) = delete;
  const std::string& name() const { return name_; }  // empty when no socket could be had

 private:
  int fd_ = -1;
  int filler_ = -1;  // the connection that fills the queue, for Answering::Stalls
  std::unique_ptr<ServingThread> server_;
  std::string name_;
  std::string socketFile_;  // the file to remove, for XListening::SocketFile
};

// A Wayland display: a socket named `name()` in the folder `runtimeFolder()`.
class StandInWaylandDisplay {
 public:
  explicit StandInWaylandDisplay(Answering answering = Answering::Takes);
  ~StandInWaylandDisplay();
  StandInWaylandDisplay(const StandInWaylandDisplay&) = delete;
  StandInWaylandDisplay& operator=(const StandInWaylandDisplay&) = delete;
  const std::string& runtimeFolder() const { return folder_.path(); }
  std::string name() const { return "wayland-test"; }
  bool listening() const { return fd_ >= 0; }

 private:
  TempDir folder_;
  int fd_ = -1;
  int filler_ = -1;
  std::unique_ptr<ServingThread> server_;
};

// The number of an X display that nobody serves: no abstract or file-system socket
// and no TCP port on localhost, at the moment it is picked. Taken from first to last,
// 4100 to 4999 unless a test needs numbers of another length.
int unservedXDisplayNumber(int first = 4100, int last = 4999);

}  // namespace maskpair::testing
