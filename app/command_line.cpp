/*
 * Turns the argument strings into one CommandLine in a single pass from left to right. Each
 * argument is sorted as a path, as the end of options or as an option, and the first option that
 * asks for help or the version, or that is refused, fixes the action. Options after that are
 * skipped, while paths are still collected. A usage error is not printed here: it travels in the
 * result.
 */
#include "app/command_line.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace maskpair {
namespace {

// The whole text must be a plain decimal number: from_chars takes no plus sign or leading space,
// and the check on `ptr` turns away a tail, so "8" gives 8 while "", "+8", "8x" and "257" give
// nothing.
std::optional<std::size_t> jobsValue(std::string_view text) {
  std::size_t jobs = 0;
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (read.ec != std::errc() || read.ptr != text.data() + text.size() || jobs < 1 || jobs > kMaxJobs) {
    return std::nullopt;
  }
  return jobs;
}

void refuse(CommandLine& line, UsageError error, const std::string& option) {
  line.action = CommandLineAction::Refused;
  line.refusal = error;
  line.refusedOption = option;
}

// Whatever begins with "-j" counts, so "-jobs" is taken here too and then refused for its value
// "obs".
bool isJobsOption(const std::string& argument) {
  return argument.rfind("-j", 0) == 0 || argument == "--jobs" || argument.rfind("--jobs=", 0) == 0;
}

// -j at `arguments[i]`, with its value there or in the argument after it (then `i`
// moves on to it).
void readJobs(CommandLine& line, const std::vector<std::string>& arguments, std::size_t& i) {
  const std::string& argument = arguments[i];
  if (argument == "-j" || argument == "--jobs") {
    if (i + 1 == arguments.size()) {
      refuse(line, UsageError::MissingValue, argument);
    } else if (const std::optional<std::size_t> jobs = jobsValue(arguments[++i])) {
      line.jobs = *jobs;
    } else {
      refuse(line, UsageError::BadValue, argument + " " + arguments[i]);
    }
    return;
  }
  // The value starts after "-j" or after the seven characters of "--jobs=", so "-j8" and
  // "--jobs=8" both leave "8".
  const std::string_view value = std::string_view(argument).substr(argument[1] == 'j' ? 2 : 7);
  if (const std::optional<std::size_t> jobs = jobsValue(value)) {
    line.jobs = *jobs;
  } else {
    refuse(line, UsageError::BadValue, argument);
  }
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  std::string watchOption;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Tested first, so that paths are kept even once the action is decided; "-" and an empty
    // argument are shorter than two characters and land here.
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
    } else if (argument == "-r" || argument == "--recursive") {
      line.recursive = true;
    } else if (argument == "-u" || argument == "--update") {
      line.update = true;
    } else if (argument == "--prune") {
      line.prune = line.update = true;
    } else if (argument == "-w" || argument == "--watch") {
      line.watch = line.update = true;
      watchOption = argument;
    } else if (argument == "-n" || argument == "--dry-run") {
      line.dryRun = true;
    } else if (isJobsOption(argument)) {
      readJobs(line, arguments, i);
    } else {
      refuse(line, UsageError::UnknownOption, argument);
    }
  }
  // A watch without a folder to watch would ask for one and never end.
  if (line.action == CommandLineAction::Convert && line.watch && line.paths.empty()) {
    refuse(line, UsageError::NeedsPath, watchOption);
  }
  return line;
}

}  // namespace maskpair
