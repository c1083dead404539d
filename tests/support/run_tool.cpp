/*
 * Runs a program as a child with the chosen kind of input, readers, signals and environment, and
 * collects what it prints, how it ended and its peak memory. The parent feeds input and drains
 * both outputs in one poll loop, so neither side can block the other on a full pipe. When both
 * outputs have ended it waits for the child itself. One deadline spans both phases, and passing it
 * kills the child and marks the result as timed out.
 */
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/child_process.h"
#include "tests/support/monotonic_clock.h"

namespace maskpair::testing {

std::string toolPath() {
  return MASKPAIR_BINARY;
}

ToolResult runTool(const ToolRun& run) {
  std::vector<std::string> command = {toolPath()};
  command.insert(command.end(), run.arguments.begin(), run.arguments.end());
  return runProgram(command, run);
}

ToolResult runProgram(const std::vector<std::string>& command, const ToolRun& run) {
  // The prefix comes first, so a launcher such as setpriv receives the command as its arguments.
  std::vector<std::string> argvStrings = run.prefix;
  argvStrings.insert(argvStrings.end(), command.begin(), command.end());

  // Close-on-exec keeps the spare pipe ends out of the program; the copies dup2 makes on the
  // standard descriptors do not inherit the flag.
  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    return {};
  }
  if (run.inputKind == InputKind::Socket) {
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    // The pair takes the pipe's place in the same array: [0] is the child's end and [1] the
    // parent's, so the code below serves both.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPipe) != 0) return {};
  }
  int inputFile = -1;
  if (run.inputKind == InputKind::RegularFile) {
    char name[] = "/tmp/maskpair-input-XXXXXX";
    inputFile = ::mkostemp(name, O_CLOEXEC);
    if (inputFile < 0) return {};
    ::unlink(name);
    // The input is written whole and rewound before the child starts, because the child shares
    // this descriptor's file offset.
    if (::write(inputFile, run.input.data(), run.input.size()) != static_cast<ssize_t>(run.input.size()) ||
        ::lseek(inputFile, 0, SEEK_SET) != 0) {
      ::close(inputFile);
      return {};
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t child = startChild(argvStrings, [&] {
    // The tool starts as a shell would start it, with SIGPIPE at its default.
    resetSignalsAsAShellDoes();
    // Must follow the reset, which would undo it; an ignored signal stays ignored across exec.
    for (const int signalNumber : run.ignoredSignals) ::signal(signalNumber, SIG_IGN);
    switch (run.inputKind) {
      case InputKind::Pipe:
      case InputKind::Socket: ::dup2(inPipe[0], STDIN_FILENO); break;
      case InputKind::RegularFile: ::dup2(inputFile, STDIN_FILENO); break;
      case InputKind::DevNull: {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        break;
      }
      case InputKind::Closed: ::close(STDIN_FILENO); break;
    }
    const std::pair<int, ReaderKind> outputs[] = {{STDOUT_FILENO, run.outReader},
                                                  {STDERR_FILENO, run.errReader}};
    for (const auto& [fd, reader] : outputs) {
      const int pipeEnd = fd == STDOUT_FILENO ? outPipe[1] : errPipe[1];
      if (reader == ReaderKind::Closed) {
        ::close(fd);
        continue;
      }
      // Copies the output pipe itself rather than descriptor 1, so errors are still captured when
      // standard output is closed.
      if (reader == ReaderKind::SameAsOutput) {
        ::dup2(outPipe[1], fd);
        continue;
      }
      // A pipe whose only read end is closed: writing to it raises SIGPIPE, or fails with EPIPE
      // where that signal is ignored.
      if (reader == ReaderKind::Gone) {
        int gone[2];
        if (::pipe(gone) != 0) return false;
        ::close(gone[0]);
        ::dup2(gone[1], fd);
        ::close(gone[1]);
        continue;
      }
      ::dup2(pipeEnd, fd);
    }
    if (::chdir(run.workingDir.c_str()) != 0) return false;
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // A run on the console unless a test asks for a desktop: the developer's own
    // display must never pop up dialogs in the middle of a test run.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // These come after the defaults, so a test can override the locale or set a display. A name in
    // both lists ends up set.
    for (const auto& name : run.unset) ::unsetenv(name.c_str());
    for (const auto& [name, value] : run.environment) ::setenv(name.c_str(), value.c_str(), 1);
    return true;
  });
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (inputFile >= 0) ::close(inputFile);

  ToolResult result;
  std::size_t inputDone = 0;
  int inFd = inPipe[1];
  // With nothing to send, the write end is closed at once, so a child that reads a pipe or socket
  // sees the end of input instead of waiting.
  if (run.input.empty() || (run.inputKind != InputKind::Pipe && run.inputKind != InputKind::Socket)) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = outPipe[0], errFd = errPipe[0];
  const long long deadline = nowMs() + run.timeoutSeconds * 1000LL;
  // End of file can arrive because the parent closed its copies of the write ends above; had it
  // kept them, this would run until the deadline.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    long long left = deadline - nowMs();
    if (left <= 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < count; ++i) {
      // Hang-ups and errors count as well as data: the read below then returns 0 or less, which
      // closes the stream.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        ssize_t n = ::write(inFd, run.input.data() + inputDone, run.input.size() - inputDone);
        if (n > 0) inputDone += static_cast<std::size_t>(n);
        // With SIGPIPE ignored, a child that stopped reading shows up as a failed write; the rest
        // of the input is dropped and its output still collected.
        if (n < 0 || inputDone == run.input.size()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == outFd ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) ::close(fd);
  }
  // A tool that has closed or handed off its standard output and error can still
  // hang (on a FIFO, say): the deadline holds until it has ended, not only while
  // its streams are open.
  int status = 0;
  rusage usage{};
  const int childFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    // Polls without blocking until the deadline has passed. After SIGKILL it may block, since the
    // child is about to end.
    const pid_t ended = ::wait4(child, &status, result.timedOut ? 0 : WNOHANG, &usage);
    if (ended < 0 && errno == EINTR) continue;
    // 0 means the child is still running.
    if (ended != 0) break;
    const long long left = deadline - nowMs();
    if (left <= 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      continue;
    }
    // The pid descriptor becomes readable when the child ends; without one, look again soon.
    pollfd end{childFd, POLLIN, 0};
    if (childFd < 0 || ::poll(&end, 1, static_cast<int>(left)) < 0) ::usleep(5000);
  }
  if (childFd >= 0) ::close(childFd);
  // Linux gives ru_maxrss in kilobytes.
  result.peakMemoryKb = usage.ru_maxrss;
  // At most one of the two applies; the other field keeps its default.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace maskpair::testing
