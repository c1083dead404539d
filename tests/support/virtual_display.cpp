#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_tool.h"

namespace maskpair::testing {

using namespace std::chrono_literals;

namespace {

// Whether the server of display `number` answers a client's connection setup within
// a second. Xvfb says its number once it listens, but takes a while longer (more on
// a busy machine) before it answers; a desktop's server has long been answering.
bool answersSetup(const std::string& number) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = std::string(1, '\0') + "/tmp/.X11-unix/X" + number;
  std::memcpy(address.sun_path, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  // Little-endian, protocol 11.0, no authorization: refused or accepted, either is an answer.
  const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  pollfd reply{fd, POLLIN, 0};
  char byte = 0;
  const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                        ::send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup) &&
                        ::poll(&reply, 1, 1000) > 0 && ::recv(fd, &byte, 1, 0) == 1;
  ::close(fd);
  return answered;
}

}  // namespace

bool VirtualDisplay::start(const std::string& authorityFile) {
  int numberPipe[2];
  if (::pipe(numberPipe) != 0) return false;
  ::fcntl(numberPipe[0], F_SETFD, FD_CLOEXEC);
  // -noreset: by default the server resets whenever its last client leaves, and a
  // reset closes every connection, also those still being set up. A short-lived
  // client leaving just then took the half-made connections of xdotool and of the
  // dialog with it ("Can't open display", now and then under load).
  std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(numberPipe[1]),
                                   "-nolisten", "tcp",        "-noreset",
                                   "-screen",   "0",          "1024x768x24"};
  if (!authorityFile.empty()) argv.insert(argv.end(), {"-auth", authorityFile});
  pid_ = startChild(argv, [] {
    const int quiet = ::open("/dev/null", O_RDWR);
    redirectStandardStreams(quiet, quiet, quiet);
    return true;
  });
  ::close(numberPipe[1]);
  if (pid_ < 0) {
    ::close(numberPipe[0]);
    return false;
  }
  // Xvfb writes the number once it accepts connections: that is the wait.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{numberPipe[0], POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(numberPipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(numberPipe[0]);
  if (number.find('\n') == std::string::npos) return false;
  number.resize(number.find('\n'));
  while (!answersSetup(number)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
  name_ = ":" + number;
  return true;
}

void VirtualDisplay::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
    if (waited == 100) ::kill(pid_, SIGKILL);
    ::usleep(50 * 1000);
  }
  pid_ = -1;
}

void VirtualDisplay::screenshot(const std::string& path) const {
  ToolRun run;
  run.environment = {{"DISPLAY", name_}};
  run.timeoutSeconds = 20;
  runProgram({"xwd", "-root", "-silent", "-out", path}, run);
}

}  // namespace maskpair::testing
