#include "tests/support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/child_process.h"
#include "tests/support/monotonic_clock.h"
#include "tests/support/run_tool.h"

namespace maskpair::testing {
namespace {

constexpr int kPollSliceMs = 20;  // how often a quiet session looks whether the tool ended

}  // namespace

TerminalSession::~TerminalSession() {
  if (child_ > 0 && !exited_) {
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  for (int fd : {master_, slave_, input_, out_.fd, err_.fd}) {
    if (fd >= 0) ::close(fd);
  }
}

bool TerminalSession::start(const std::string& workingDir, const std::string& lcAll) {
  TerminalRun run;
  run.workingDir = workingDir;
  run.lcAll = lcAll;
  return start(run);
}

bool TerminalSession::start(const TerminalRun& run) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
  const char* name = ::ptsname(master_);
  if (name == nullptr) return false;
  const std::string slaveName = name;
  // Held open here too, so that the terminal's settings can be read after the tool ends.
  slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return false;
  termios mode{};
  if (::tcgetattr(slave_, &mode) != 0) return false;
  mode.c_lflag |= ICANON | ECHO | ISIG;  // a terminal as a shell leaves it
  if (::tcsetattr(slave_, TCSANOW, &mode) != 0) return false;
  resize(run.columns);
  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    return false;
  }

  std::vector<std::string> command = run.prefix;
  command.push_back(toolPath());
  command.insert(command.end(), run.arguments.begin(), run.arguments.end());
  child_ = startChild(command, [&] {
    ::setsid();  // a session of its own, so that the terminal becomes its controlling one
    const int terminal = ::open(slaveName.c_str(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) return false;
    const int input = run.inputReadOnly ? ::open(slaveName.c_str(), O_RDONLY | O_NOCTTY) : terminal;
    if (input < 0) return false;
    if (run.nonBlocking) {
      for (int fd : {terminal, input}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    redirectStandardStreams(run.inputIsTerminal ? input : inPipe[0],
                            run.outIsTerminal ? terminal : outPipe[1],
                            run.errIsTerminal ? terminal : errPipe[1]);
    resetSignalsAsAShellDoes();
    // A signal that dumps a core (SIGQUIT, say) must leave none in the tests' folders.
    dumpNoCore();
    if (::chdir(run.workingDir.c_str()) != 0) return false;
    ::setenv("LC_ALL", run.lcAll.c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    for (const auto& [variable, value] : run.environment) ::setenv(variable.c_str(), value.c_str(), 1);
    return true;
  });
  if (child_ < 0) return false;
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  out_.fd = outPipe[0];
  err_.fd = errPipe[0];
  // The piped input is small: it fits the pipe whole, and its end follows at once.
  // With the terminal as input nobody reads the pipe, and a write to it could meet
  // its closed end (SIGPIPE) once the tool has started.
  input_ = inPipe[1];
  if (!run.inputIsTerminal && !run.pipedInput.empty() &&
      ::write(input_, run.pipedInput.data(), run.pipedInput.size()) < 0)
    return false;
  ::close(input_);
  input_ = -1;
  return true;
}

void TerminalSession::type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void TerminalSession::resize(unsigned short columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  // The kernel tells the terminal's foreground group (SIGWINCH), as a terminal window does.
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalSession::sendSignal(int signalNumber) {
  if (child_ > 0 && !exited_) ::kill(child_, signalNumber);
}

bool TerminalSession::waitForScreen(const std::string& text, int timeoutMs) {
  const long long deadline = nowMs() + timeoutMs;
  while (screen_.find(text) == std::string::npos) {
    const long long left = deadline - nowMs();
    if (left <= 0 || exited_) {
      takeWhatIsThere();
      return screen_.find(text) != std::string::npos;
    }
    pump(static_cast<int>(left < kPollSliceMs ? left : kPollSliceMs));
  }
  takeWhatIsThere();
  return true;
}

bool TerminalSession::waitForExit(int timeoutMs) {
  const long long deadline = nowMs() + timeoutMs;
  while (!exited_) {
    const long long left = deadline - nowMs();
    if (left <= 0) return false;
    pump(static_cast<int>(left < kPollSliceMs ? left : kPollSliceMs));
  }
  takeWhatIsThere();  // the last of the screen and of the pipes
  return true;
}

termios TerminalSession::mode() const {
  termios current{};
  ::tcgetattr(slave_, &current);
  return current;
}

std::string TerminalSession::unreadInput() {
  termios raw = mode();
  raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave_, TCSANOW, &raw);
  std::string left;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(slave_, buffer, sizeof buffer)) > 0) left.append(buffer, static_cast<std::size_t>(n));
  return left;
}

int TerminalSession::exitStatus() const {
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}
int TerminalSession::signal() const {
  return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

void TerminalSession::checkExit() {
  if (exited_) return;
  if (::waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
}

// Reads whatever the terminal and the pipes have, waiting at most `timeoutMs` for the
// first of them; false when nothing came.
bool TerminalSession::pump(int timeoutMs) {
  pollfd fds[3] = {{master_, POLLIN, 0}, {out_.fd, POLLIN, 0}, {err_.fd, POLLIN, 0}};
  bool progress = false;
  if (::poll(fds, 3, timeoutMs) > 0) {
    char buffer[4096];
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        screen_.append(buffer, static_cast<std::size_t>(n));
        progress = true;
      }
    }
    for (int i = 1; i < 3; ++i) {
      Collected& pipe = i == 1 ? out_ : err_;
      if (pipe.fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(pipe.fd, buffer, sizeof buffer);
      if (n > 0) {
        pipe.text.append(buffer, static_cast<std::size_t>(n));
        progress = true;
      } else {
        ::close(pipe.fd);
        pipe.fd = -1;
      }
    }
  }
  checkExit();
  return progress;
}

// Takes in everything that is there already. The tool writes its output before a
// prompt, so once the prompt is seen the output is complete up to that point.
void TerminalSession::takeWhatIsThere() {
  while (pump(0)) {
  }
}

}  // namespace maskpair::testing
