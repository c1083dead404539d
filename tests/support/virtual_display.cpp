#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_tool.h"

namespace maskpair::testing {

using namespace std::chrono_literals;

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
  name_ = ":" + number.substr(0, number.find('\n'));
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
