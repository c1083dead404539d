#pragma once
// What the user asked for on the command line.

#include <string>
#include <vector>

namespace maskpair {

enum class CommandLineAction {
  Convert,  // convert `paths`, or ask for a folder when there are none
  Help,     // show the usage
  Version,  // show the version
  Refused,  // a usage error: `refusedOption` is an option the tool does not have
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::Convert;
  std::vector<std::string> paths;  // in the order given
  std::string refusedOption;       // as it was written
};

// Reads `arguments` (those after the program's name) as `maskpair [OPTION]... [PATH]...`.
// Options and paths may come in any order; "--" makes every later argument a path, and
// so is "-" alone. The first help or version option decides, unless a usage error
// comes before it.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace maskpair
