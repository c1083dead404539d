#include "tests/support/display_stand_in.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace maskpair::testing {

// Accepts the connections of a listening socket and answers the first bytes each
// one sends with `reply` (an empty one: closes it once those bytes came), until it
// is destroyed.
class ServingThread {
 public:
  ServingThread(int listening, std::string reply) : listening_(listening), reply_(std::move(reply)) {
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~ServingThread() {
    if (thread_.joinable()) {
      const char stop = 0;
      if (::write(stop_[1], &stop, 1) != 1) ::close(stop_[1]);
      thread_.join();
    }
    for (int fd : stop_) {
      if (fd >= 0) ::close(fd);
    }
  }
  ServingThread(const ServingThread&) = delete;
  ServingThread& operator=(const ServingThread&) = delete;

 private:
  void serve() {
    std::vector<int> clients;
    for (;;) {
      std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {listening_, POLLIN, 0}};
      for (int client : clients) watched.push_back({client, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), -1) < 0) continue;
      if (watched[0].revents != 0) break;
      if (watched[1].revents != 0) {
        const int client = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) clients.push_back(client);
      }
      for (std::size_t i = 2; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        char request[256];
        const ssize_t n = ::read(watched[i].fd, request, sizeof request);
        // The first bytes of a request get the reply; the client's end closes it.
        if (n > 0 && ::send(watched[i].fd, reply_.data(), reply_.size(), MSG_NOSIGNAL) > 0) continue;
        ::close(watched[i].fd);
        clients.erase(std::find(clients.begin(), clients.end(), watched[i].fd));
      }
    }
    for (int client : clients) ::close(client);
  }

  int listening_;
  std::string reply_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

namespace {

// What a server answers first: X11 refusing the connection setup (8 bytes: failed,
// no reason, protocol 11.0, nothing more), Wayland the "done" of a sync's callback.
const std::string kXReply("\0\0\x0b\0\0\0\0\0", 8);
std::string waylandReply() {
  const std::uint32_t done[3] = {2, 12U << 16, 0};
  return std::string(reinterpret_cast<const char*>(done), sizeof done);
}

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
    if (answering == Answering::Takes) server_ = std::make_unique<ServingThread>(fd_, kXReply);
    if (answering == Answering::Closes) server_ = std::make_unique<ServingThread>(fd_, "");
    name_ = ":" + std::to_string(number);
  }
}

StandInXDisplay::~StandInXDisplay() {
  server_.reset();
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
  if (fd_ >= 0 && answering == Answering::Takes)
    server_ = std::make_unique<ServingThread>(fd_, waylandReply());
  if (fd_ >= 0 && answering == Answering::Closes) server_ = std::make_unique<ServingThread>(fd_, "");
}

StandInWaylandDisplay::~StandInWaylandDisplay() {
  server_.reset();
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
