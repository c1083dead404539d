/*
 * Starts the tool with its answer already waiting on standard input, then lets a test watch it
 * from outside and collect how it ended. Everything particular to a launch is set up in the child
 * before the tool runs, with the system call filters last. Observation goes through /proc: which
 * process runs the binary, and which files it holds open. Process ids from here must be waited for
 * once, by whichever function sees the end first.
 */
#include "tests/support/tool_launch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "tests/support/child_process.h"

namespace maskpair::testing {

// The writing end is closed before the child starts, so the tool reads one line and then the end
// of input. With a prefix, the id returned is that of the prefix command, which may run the tool
// as a child of its own; childRunning finds it then.
pid_t startTool(const Launch& launch) {
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return -1;
  const std::string line = launch.chosen + "\n";
  // A path and a line feed fit the pipe's buffer, so this never blocks.
  if (::write(input[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
  ::close(input[1]);
  std::vector<std::string> args = launch.prefix;
  args.push_back(launch.binary);
  args.insert(args.end(), launch.options.begin(), launch.options.end());
  const pid_t child = startChild(args, [&] {
    const int null = ::open("/dev/null", O_WRONLY);
    // Opened before the umask changes, so that `launch.umask` does not affect this file's mode.
    const int err = ::open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    redirectStandardStreams(input[0], launch.outputWithErrors ? err : null, err);
    ::umask(launch.umask);
    // The signals that dump a core would fill the test's folder with 100 MiB of it.
    dumpNoCore();
    // As from a terminal, whatever the test runner was started with.
    resetSignalsAsAShellDoes();
    // Ignored signals stay ignored across exec, which is how the tool inherits them.
    for (int signalNumber : launch.ignoredSignals) ::signal(signalNumber, SIG_IGN);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Comes after the defaults above, so a launch can override them.
    for (const auto& [name, value] : launch.environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<Refusal> refusals = launch.refusals;
    if (launch.temporary == Temporary::Named) refusals.push_back(kNoUnnamedFiles);
    if (!refusals.empty() && !refuseCalls(refusals)) return false;
    // Handing over writes comes last, since from then on any write in this child waits for an
    // answer. A negative socket means that no handover is wanted.
    return launch.writeListenerSocket < 0 || handOverWrites(launch.writeListenerSocket);
  });
  ::close(input[0]);
  return child;
}

pid_t childRunning(pid_t parent, const std::string& binary) {
  for (const std::string& entry : listFolder("/proc")) {
    // Names that are not numbers, such as "self", give 0 and are skipped; this also leaves 0 free
    // to mean that nothing was found.
    const pid_t pid = static_cast<pid_t>(std::strtol(entry.c_str(), nullptr, 10));
    if (pid <= 0) continue;
    const Bytes stat = readBytes("/proc/" + entry + "/stat");
    const std::string fields(stat.begin(), stat.end());
    // The process name stands in parentheses and may itself contain some, so the last one is the
    // end: "12 (a) b) S 7" gives parent 7.
    const std::size_t afterName = fields.rfind(')');
    if (afterName == std::string::npos) continue;
    // ") S PPID ...": the parent follows the state.
    if (std::strtol(fields.c_str() + afterName + 4, nullptr, 10) != parent) continue;
    char target[4096];
    const ssize_t length = ::readlink(("/proc/" + entry + "/exe").c_str(), target, sizeof target);
    // A child that has not yet executed the binary still shows another program here and does not
    // match.
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == resolvedPath(binary))
      return pid;
  }
  return 0;
}

Ending waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Ending ending;
  if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

// When the start fails, the result is an Ending with its default values.
Ending runToEnd(const Launch& launch) {
  const pid_t pid = startTool(launch);
  return pid > 0 ? waitFor(pid) : Ending{};
}

namespace {

// What the open descriptors of `pid` lead to that starts with `prefix`.
std::vector<std::string> openPathsUnder(pid_t pid, const std::string& prefix) {
  const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
  std::vector<std::string> paths;
  DIR* folder = ::opendir(fdFolder.c_str());
  if (folder == nullptr) return paths;
  while (const dirent* entry = ::readdir(folder)) {
    char target[PATH_MAX];
    const std::string link = fdFolder + "/" + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // Skips "." and "..", which are not links, and descriptors closed since the folder was read.
    if (length <= 0) continue;
    std::string path(target, static_cast<std::size_t>(length));
    // Compares text, not path components: "/tmp/a" also matches "/tmp/ab".
    if (path.rfind(prefix, 0) == 0) paths.push_back(std::move(path));
  }
  ::closedir(folder);
  return paths;
}

}  // namespace

std::string openFileUnder(pid_t pid, const std::string& prefix) {
  const std::vector<std::string> paths = openPathsUnder(pid, prefix);
  return paths.empty() ? std::string() : paths.front();
}

// Counts descriptors, so a file opened twice counts twice.
int openFilesUnder(pid_t pid, const std::string& prefix) {
  return static_cast<int>(openPathsUnder(pid, prefix).size());
}

// `pid` must be a direct child of the caller, as waitpid fails for others and ends the loop. With
// `withBytes` the file needs a name, because the link of an unnamed one leads to no path that stat
// can find.
std::string openFileOnceWriting(pid_t pid, const std::string& folder, bool withBytes) {
  for (;;) {
    const std::string open = openFileUnder(pid, folder);
    struct stat status {};
    if (!open.empty() && (!withBytes || (::stat(open.c_str(), &status) == 0 && status.st_size > 0)))
      return open;
    // This reaps a child that has ended, so after an empty result its exit status can no longer be
    // had from waitFor.
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return {};
    ::usleep(50);
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

}  // namespace maskpair::testing
