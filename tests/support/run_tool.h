#pragma once
// Running the built maskpair binary as a user would, and collecting what it did.

#include <string>
#include <utility>
#include <vector>

namespace maskpair::testing {

// What the tool's standard input is.
enum class InputKind {
  Pipe,         // a pipe carrying ToolRun::input, then its end: a script talking
  Socket,       // a socket carrying the same, the "pipe" of Node's child processes
  RegularFile,  // a file holding ToolRun::input, as `maskpair < answers.txt` gives
  DevNull,      // /dev/null, as a launch from a desktop menu gives
  Closed,       // no descriptor 0 at all
};

// Who reads standard output or standard error.
enum class ReaderKind {
  Collects,  // the test, into ToolResult
  Gone,      // a pipe whose reading end was closed before the tool started
  Closed,    // no descriptor at all
  // Standard error only: the same pipe as standard output, as `2>&1 | less` gives;
  // the test finds both, in the order they were written, in ToolResult::out.
  SameAsOutput,
};

struct ToolRun {
  std::string workingDir = ".";        // where the tool is started
  std::vector<std::string> arguments;  // its command line after its name
  std::string input;                   // bytes on its standard input (a pipe), then end of input
  InputKind inputKind = InputKind::Pipe;
  ReaderKind outReader = ReaderKind::Collects;
  ReaderKind errReader = ReaderKind::Collects;
  // Variables set on top of the test's environment. LC_ALL is set to C.UTF-8 and
  // DISPLAY and WAYLAND_DISPLAY are removed unless given here.
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> unset;   // variables removed from the environment
  std::vector<std::string> prefix;  // a command the tool runs under, e.g. {"setpriv", ...}
  std::vector<int> ignoredSignals;  // started with these ignored, as nohup or a parent may leave them
  int timeoutSeconds = 60;
};

struct ToolResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // exit code, or -1 when killed by a signal
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
  long peakMemoryKb = 0;  // the largest resident set it had, in KiB
};

// The path of the built binary.
std::string toolPath();

// Runs the binary as `run` says and waits for it.
ToolResult runTool(const ToolRun& run);

// Runs any program (argv[0] looked up on PATH) the same way.
ToolResult runProgram(const std::vector<std::string>& argv, const ToolRun& run);

}  // namespace maskpair::testing
