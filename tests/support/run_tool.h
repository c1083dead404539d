#pragma once
// Running the built maskpair binary as a user would, and collecting what it did.

#include <string>
#include <utility>
#include <vector>

namespace maskpair::testing {

struct ToolRun {
  std::string workingDir = ".";  // where the tool is started
  std::string input;              // bytes on its standard input, then end of input
  bool closedInput = false;       // standard input closed instead of a pipe
  // Variables set (or, with an empty value and unset = true, removed) on top of the
  // test's environment. LC_ALL is set to C.UTF-8 unless given here.
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> unset;  // variables removed from the environment
  std::vector<std::string> prefix;  // a command the tool runs under, e.g. {"setpriv", ...}
  int timeoutSeconds = 60;
};

struct ToolResult {
  std::string out;
  std::string err;
  int exitStatus = -1;    // exit code, or -1 when killed by a signal
  int signal = 0;         // the signal that ended it, if any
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
