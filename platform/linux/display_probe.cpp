#include "platform/linux/display_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

// A server that answers takes a connection at once and answers a client's first
// request soon after; one that does not (a socket whose owner never accepts, a
// server that is stopped) cannot show a dialog either, and the person at the
// terminal must not be kept waiting for it, nor the dialog hang on it. A busy server
// may take a moment to answer, and taking it for gone would cancel a menu launch
// (ProbePatience's defaults).
constexpr int kFirstXPort = 6000;

int millisecondsOf(std::chrono::milliseconds wait) {
  return static_cast<int>(wait.count());
}

enum class DisplayProtocol { X11, Wayland };

// What a client says first, which every server answers: X11's connection setup
// (little-endian, protocol 11.0, no authorization: refused or accepted, either is
// an answer), Wayland's wl_display.sync (object 1, opcode 0, size 12, new id 2, in
// the machine's byte order), answered with the callback's "done".
std::string firstRequest(DisplayProtocol protocol) {
  if (protocol == DisplayProtocol::X11) return std::string("l\0\x0b\0\0\0\0\0\0\0\0\0", 12);
  const std::uint32_t sync[3] = {1, 12U << 16, 2};
  return std::string(reinterpret_cast<const char*>(sync), sizeof sync);
}

// Whether the server on the connected `socket` answers the protocol's first request
// within the patience.
bool answers(int socket, DisplayProtocol protocol, const ProbePatience& patience) {
  const std::string request = firstRequest(protocol);
  if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return false;
  pollfd ready{socket, POLLIN, 0};
  int polled = 0;
  while ((polled = ::poll(&ready, 1, millisecondsOf(patience.answer))) < 0 && errno == EINTR) {
  }
  char byte = 0;
  return polled > 0 && ::recv(socket, &byte, 1, MSG_DONTWAIT) == 1;
}

// Connects to the unix socket at `path` (a leading NUL: the abstract namespace).
// A socket whose queue of unaccepted connections is full keeps connect waiting;
// the send timeout bounds that wait, as a non-blocking connect cannot here: it
// gives up at once instead.
DisplayState probeUnixSocket(const std::string& path, DisplayProtocol protocol,
                             const ProbePatience& patience) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() > sizeof address.sun_path) return DisplayState::Unknown;
  std::memcpy(address.sun_path, path.data(), path.size());
  const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return DisplayState::Unknown;
  const int connectMs = millisecondsOf(patience.connect);
  const timeval connectWait{connectMs / 1000, static_cast<suseconds_t>(connectMs % 1000) * 1000};
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &connectWait, sizeof connectWait) != 0)
    return DisplayState::Unknown;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  int result = 0;
  while ((result = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length)) != 0 &&
         errno == EINTR) {
  }
  return result == 0 && answers(socket.get(), protocol, patience) ? DisplayState::Reachable
                                                                  : DisplayState::Unreachable;
}

bool answersWithin(const addrinfo& candidate, const ProbePatience& patience) {
  const UniqueFd socket(::socket(candidate.ai_family, candidate.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                 candidate.ai_protocol));
  if (!socket) return false;
  if (::connect(socket.get(), candidate.ai_addr, candidate.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return false;
    pollfd ready{socket.get(), POLLOUT, 0};
    int polled = 0;
    while ((polled = ::poll(&ready, 1, millisecondsOf(patience.connect))) < 0 && errno == EINTR) {
    }
    if (polled <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }
  return answers(socket.get(), DisplayProtocol::X11, patience);
}

// The tool talks to no other machine: only this machine's own addresses are tried,
// given as numbers or as "localhost", so that no name is looked up either.
bool isLoopback(const std::string& host) {
  in_addr address{};
  return host == "localhost" || host == "::1" ||
         (host.rfind("127.", 0) == 0 && ::inet_pton(AF_INET, host.c_str(), &address) == 1);
}

DisplayState probeTcp(const std::string& host, int port, const ProbePatience& patience) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A name that resolves to nothing is a display nobody can reach either.
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return DisplayState::Unreachable;
  }
  bool reached = false;
  for (const addrinfo* candidate = found; candidate != nullptr && !reached; candidate = candidate->ai_next) {
    reached = answersWithin(*candidate, patience);
  }
  ::freeaddrinfo(found);
  return reached ? DisplayState::Reachable : DisplayState::Unreachable;
}

}  // namespace

DisplayState probeXDisplay(const std::string& display, const ProbePatience& patience) {
  // A path to the server's socket is left to the dialog's own library.
  if (!display.empty() && display.front() == '/') return DisplayState::Unknown;
  // Every other name ends in a display number after the last colon, perhaps with a
  // screen number: X clients accept nothing else, so a name without them reaches no
  // server, and a dialog started there would fail the way a cancel does.
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return DisplayState::Unreachable;
  const std::string rest = display.substr(colon + 1);
  const std::size_t digits = rest.find_first_not_of("0123456789");
  const std::string number = rest.substr(0, digits);
  if (number.empty()) return DisplayState::Unreachable;
  if (digits != std::string::npos &&
      (rest[digits] != '.' || rest.size() == digits + 1 ||
       rest.find_first_not_of("0123456789", digits + 1) != std::string::npos)) {
    return DisplayState::Unreachable;
  }
  if (number.size() > 5) return DisplayState::Unknown;

  std::string host = display.substr(0, colon);
  // Protocol prefixes ("tcp/host") and DECnet's "host::0" are left to the dialog's
  // own library.
  if (host.find('/') != std::string::npos || (!host.empty() && host.back() == ':'))
    return DisplayState::Unknown;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const int displayNumber = std::stoi(number);
  if (displayNumber > 65535 - kFirstXPort) return DisplayState::Unknown;

  if (host.empty() || host == "unix") {
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    if (probeUnixSocket(std::string(1, '\0') + socketPath, DisplayProtocol::X11, patience) ==
        DisplayState::Reachable)
      return DisplayState::Reachable;
    if (probeUnixSocket(socketPath, DisplayProtocol::X11, patience) == DisplayState::Reachable)
      return DisplayState::Reachable;
    if (host == "unix") return DisplayState::Unreachable;
    host = "localhost";
  }
  // A display on another machine is left to the dialog.
  if (!isLoopback(host)) return DisplayState::Unknown;
  return probeTcp(host, kFirstXPort + displayNumber, patience);
}

DisplayState probeWaylandDisplay(const std::string& display, const std::string& runtimeFolder,
                                 const ProbePatience& patience) {
  if (display.empty()) return DisplayState::Unreachable;
  if (display.front() == '/') return probeUnixSocket(display, DisplayProtocol::Wayland, patience);
  if (runtimeFolder.empty()) return DisplayState::Unreachable;
  return probeUnixSocket(runtimeFolder + "/" + display, DisplayProtocol::Wayland, patience);
}

}  // namespace maskpair
