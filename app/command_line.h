#pragma once
// What the user asked for on the command line.

#include <cstddef>
#include <string>
#include <vector>

namespace maskpair {

enum class CommandLineAction {
  Convert,  // convert `paths`, or ask for a folder when there are none
  Help,     // show the usage
  Version,  // show the version
  Refused,  // a usage error: `refusal` says which, `refusedOption` names the option
};

enum class UsageError {
  None,
  UnknownOption,  // an option the tool does not have
  MissingValue,   // an option that takes a value came last
  BadValue,       // an option's value is not one it takes
  NeedsPath,      // an option that works on PATHs only came without one
};

// The most pictures decoded side by side that -j takes.
inline constexpr std::size_t kMaxJobs = 256;

struct CommandLine {
  CommandLineAction action = CommandLineAction::Convert;
  std::vector<std::string> paths;  // in the order given
  std::size_t jobs = 0;            // -j N; 0 when not given
  bool recursive = false;          // -r: every folder PATH with the folders below it
  bool update = false;             // -u: only what changed since the last conversion
  bool prune = false;              // --prune (takes -u with it): outputs of sources gone removed
  bool dryRun = false;             // -n: what would be done is named, nothing done
  bool watch = false;              // -w (takes -u with it): after the run, each picture saved is converted
  UsageError refusal = UsageError::None;
  std::string refusedOption;  // as it was written
};

// Reads `arguments` (those after the program's name) as `maskpair [OPTION]... [PATH]...`.
// Options and paths may come in any order; "--" makes every later argument a path, and
// so is "-" alone. -j takes its value as "-j N", "-jN", "--jobs N" or "--jobs=N", a
// whole number from 1 to kMaxJobs; -r is also "--recursive", -u "--update", -n
// "--dry-run", -w "--watch"; --prune has no short form and takes -u with it, as -w does,
// which needs a PATH. The first help or version option
// decides, unless a usage error comes before it.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace maskpair
