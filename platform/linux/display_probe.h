#pragma once
// Whether the display a session names has a server to talk to. A variable left over
// from a session that is gone (an ssh login whose X forwarding died, say) names a
// display nobody answers on; a dialog started there fails the way a cancel does.

#include <chrono>
#include <string>

namespace maskpair {

enum class DisplayState {
  Reachable,    // a server took a connection and answered on it
  Unreachable,  // nothing where the name points takes a connection and answers
  Unknown,      // a form of name that is not probed here; the dialog may know it
};

// How long a probe waits for a connection to be taken, and then for the server to
// answer the client's first request.
struct ProbePatience {
  std::chrono::milliseconds connect{1000};
  std::chrono::milliseconds answer{2000};
};

// An X display as DISPLAY names it: "[host]:number[.screen]". With no host the
// server's local sockets are tried (the abstract one, then /tmp/.X11-unix/X<number>),
// then TCP on localhost, as X clients do; "unix:number" is the local sockets only;
// a loopback host ("localhost", 127.x.y.z, "::1": where an ssh login forwards X) is
// TCP port 6000 + number. Each connection is given `patience.connect` to be taken
// (by default a second), and the server `patience.answer` (two seconds) to answer the
// client's first request (the X11 connection setup; for Wayland a sync): one that does
// not counts as unreachable. A display on any other
// machine is Unknown: the tool itself makes no connection off this machine. A name
// with no display number after its last colon, or anything but a screen number
// after that, is Unreachable: no X client accepts it.
DisplayState probeXDisplay(const std::string& display, const ProbePatience& patience = {});

// A Wayland display as WAYLAND_DISPLAY names it: an absolute socket path, or a socket
// name in `runtimeFolder` (XDG_RUNTIME_DIR; without it a relative name reaches nothing).
DisplayState probeWaylandDisplay(const std::string& display, const std::string& runtimeFolder,
                                 const ProbePatience& patience = {});

}  // namespace maskpair
