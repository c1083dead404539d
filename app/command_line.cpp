#include "app/command_line.h"

namespace maskpair {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.paths.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (line.action != CommandLineAction::Convert) {
      // Decided already; what follows is not looked at.
    } else if (argument == "-h" || argument == "--help") {
      line.action = CommandLineAction::Help;
    } else if (argument == "-V" || argument == "--version") {
      line.action = CommandLineAction::Version;
    } else {
      line.action = CommandLineAction::Refused;
      line.refusedOption = argument;
    }
  }
  return line;
}

}  // namespace maskpair
