#pragma once
// Starting the built tool as a user or a system would, on a folder given on standard
// input, and watching what it has open while it writes: for the tests of how an output
// reaches its name, whatever ends the run.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/seccomp_filter.h"
#include "tests/support/temp_dir.h"

namespace maskpair::testing {

// How the output is written: a file without a name, or, where the file system has
// none, a named temporary file.
enum class Temporary { Unnamed, Named };

struct Launch {
  std::string chosen;                        // the folder the tool is given
  std::string errorFile;                     // where its standard error goes
  Temporary temporary = Temporary::Unnamed;  // Named: the kernel refuses O_TMPFILE to it
  mode_t umask = 022;
  std::vector<int> ignoredSignals;  // started with these ignored, as nohup does
  std::vector<Refusal> refusals;    // calls the kernel refuses to it, besides O_TMPFILE for Named
  // When set, a socket on which the tool's writes are handed to the test before it
  // execs: see WriteInterceptor.
  int writeListenerSocket = -1;
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's
  std::vector<std::string> prefix;                               // a command the tool runs under
  std::vector<std::string> options;                              // given to the tool
  std::string binary = toolPath();
  bool outputWithErrors = false;  // standard output goes where standard error goes
};

// Starts the tool on `launch.chosen` (given on standard input) and returns its pid.
pid_t startTool(const Launch& launch);

struct Ending {
  int exitStatus = -1;  // or -1 when a signal ended it
  int signal = 0;
};

Ending waitFor(pid_t pid);
Ending runToEnd(const Launch& launch);

// The child of `parent` that runs `binary` now (the tool under a command such as
// strace); 0 when there is none yet.
pid_t childRunning(pid_t parent, const std::string& binary);

// What the open descriptors of `pid` lead to that starts with `prefix`; empty when none.
std::string openFileUnder(pid_t pid, const std::string& prefix);
// How many open descriptors of `pid` lead to something whose path starts with `prefix`.
int openFilesUnder(pid_t pid, const std::string& prefix);
// Looks every 50 us until the tool `pid` has a file open under `folder`, one with bytes
// in it when `withBytes`, and gives its path; empty once the tool has ended first (it
// has then been waited for). Short looks, so that a write of a few milliseconds is
// caught, with a pause between them, so that a busy machine is not kept busier.
std::string openFileOnceWriting(pid_t pid, const std::string& folder, bool withBytes = false);

// A folder to convert, and where the tool's standard error goes.
class Workspace {
 public:
  // The kernel names open files by their real path, so no link may be part of it.
  explicit Workspace(std::string chosen = {})
      : root_(resolvedPath(temp_.path())), chosen_(chosen.empty() ? root_ + "/chosen" : std::move(chosen)) {
    ::mkdir(chosen_.c_str(), 0755);
  }
  const std::string& root() const { return root_; }
  const std::string& chosen() const { return chosen_; }
  std::string inChosen(const std::string& name) const { return chosen_ + "/" + name; }
  std::string errorFile() const { return root_ + "/stderr.txt"; }
  std::string errors() const {
    const Bytes bytes = readBytes(errorFile());
    return std::string(bytes.begin(), bytes.end());
  }
  Launch launch() const {
    Launch launch;
    launch.chosen = chosen_;
    launch.errorFile = errorFile();
    return launch;
  }

 private:
  TempDir temp_;
  std::string root_;
  std::string chosen_;
};

// The names, separated by commas.
std::string joined(const std::vector<std::string>& names);

}  // namespace maskpair::testing
