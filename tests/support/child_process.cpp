/*
 * Forks and executes a program, with helpers for setting up signals, core dumps and standard
 * streams. The `prepare` callback runs in the child alone, between fork and exec.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace maskpair::testing {

pid_t startChild(const std::vector<std::string>& argv, const std::function<bool()>& prepare) {
  // Made before the fork: a child of a process with threads must not allocate.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  // The parent leaves here with the child's pid, or with -1 if fork failed.
  if (child != 0) return child;
  // _exit skips the exit handlers and stdio buffers inherited from the parent. Status 126 means
  // `prepare` failed, 127 that exec did.
  if (!prepare()) ::_exit(126);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Ignored signals and the blocked mask survive exec, so both are reset.
void resetSignalsAsAShellDoes() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) ::signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void dumpNoCore() {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

void redirectStandardStreams(int in, int out, int err) {
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
}

}  // namespace maskpair::testing
