#include "tests/support/display_stand_in.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace maskpair::testing {
namespace {

constexpr int kFirstNumber = 4100;  // far above the displays a machine normally runs
constexpr int kLastNumber = 4999;
constexpr int kBacklog = 128;  // connections the tool makes and drops in one test

sockaddr_un unixAddress(const std::string& path, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  return address;
}

// A socket listening at `path` (a leading NUL: the abstract namespace), or -1.
int listenAt(const std::string& path, int backlog = kBacklog) {
  if (path.size() > sizeof(sockaddr_un::sun_path)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t length = 0;
  const sockaddr_un address = unixAddress(path, length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string abstractXSocket(int number) {
  return std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(number);
}

std::string xSocketFile(int number) {
  return "/tmp/.X11-unix/X" + std::to_string(number);
}

// A socket bound to `port` on 127.0.0.1, listening when `listening`, or -1.
int boundToLoopback(int port, bool listening, int backlog = kBacklog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (listening && ::listen(fd, backlog) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool tcpPortFree(int port) {
  const int fd = boundToLoopback(port, false);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Listens where `where` says for display `number`, or gives -1.
int listenAs(XListening where, int number, int backlog) {
  switch (where) {
    case XListening::AbstractSocket: return listenAt(abstractXSocket(number), backlog);
    case XListening::SocketFile:
      // The folder X servers share, made as they make it when this machine has none.
      if (::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777);
      return listenAt(xSocketFile(number), backlog);
    case XListening::Tcp: return boundToLoopback(6000 + number, true, backlog);
  }
  return -1;
}

// With a backlog of 0 one connection that is never accepted fills the queue, and
// every later connect waits: a unix socket's until the queue has room, TCP's SYN is
// dropped and sent again. Returns the connection, or -1.
int fillQueue(int listening) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int backlogFor(Answering answering) {
  return answering == Answering::Stalls ? 0 : kBacklog;
}

bool unserved(int number) {
  struct stat status {};
  if (::lstat(xSocketFile(number).c_str(), &status) == 0) return false;
  if (!tcpPortFree(6000 + number)) return false;
  const int probe = listenAt(abstractXSocket(number));
  if (probe < 0) return false;
  ::close(probe);
  return true;
}

}  // namespace

StandInXDisplay::StandInXDisplay(XListening where, Answering answering) {
  // Numbers are tried from a random start, so that tests running side by side
  // seldom try the same ones; a number taken meanwhile simply fails to bind.
  const int span = kLastNumber - kFirstNumber + 1;
  const int start = static_cast<int>(::getpid()) % span;
  for (int i = 0; i < span && fd_ < 0; ++i) {
    const int number = kFirstNumber + (start + i) % span;
    if (!unserved(number)) continue;
    fd_ = listenAs(where, number, backlogFor(answering));
    if (fd_ < 0) continue;
    if (where == XListening::SocketFile) socketFile_ = xSocketFile(number);
    // Without its filler a stalled stand-in would answer: no name, then.
    if (answering == Answering::Stalls && (filler_ = fillQueue(fd_)) < 0) return;
    name_ = ":" + std::to_string(number);
  }
}

StandInXDisplay::~StandInXDisplay() {
  if (filler_ >= 0) ::close(filler_);
  if (fd_ >= 0) ::close(fd_);
  if (!socketFile_.empty()) ::unlink(socketFile_.c_str());
}

StandInWaylandDisplay::StandInWaylandDisplay(Answering answering) {
  fd_ = listenAt(folder_.file(name()), backlogFor(answering));
  if (fd_ >= 0 && answering == Answering::Stalls && (filler_ = fillQueue(fd_)) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

StandInWaylandDisplay::~StandInWaylandDisplay() {
  if (filler_ >= 0) ::close(filler_);
  if (fd_ >= 0) ::close(fd_);
}

int unservedXDisplayNumber(int first, int last) {
  const int span = last - first + 1;
  const int start = (static_cast<int>(::getpid()) * 7 + 13) % span;
  for (int i = 0; i < span; ++i) {
    const int number = first + (start + i) % span;
    if (unserved(number)) return number;
  }
  return -1;
}

}  // namespace maskpair::testing
