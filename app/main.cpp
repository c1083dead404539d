// maskpair: turns every *.png of a folder into a mask-pair BMP in its subfolder out/.

#include <algorithm>
#include <memory>
#include <string_view>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/descriptor_budget.h"
#include "app/path_batch.h"
#include "messages/messages.h"
#include "messages/usage.h"
#include "platform/command_line.h"
#include "platform/machine_resources.h"
#include "platform/process_setup.h"
#include "platform/system_platform.h"

namespace {

std::string_view refusalText(maskpair::UsageError refusal) {
  namespace usage = maskpair::messages::usage;
  switch (refusal) {
    case maskpair::UsageError::MissingValue: return usage::kMissingValue;
    case maskpair::UsageError::BadValue: return usage::kBadValue;
    case maskpair::UsageError::NeedsPath: return usage::kNeedsPath;
    case maskpair::UsageError::None:
    case maskpair::UsageError::UnknownOption: break;
  }
  return usage::kUnknownOption;
}

// Enough for the most jobs there can be with every picture ahead and every output on
// its way (see DescriptorBudget).
constexpr std::size_t kFilesForBatchesBesideAWatch = 4096;

// As many pictures side by side as the process has processors, or as -j says but never
// more (more threads than processors only take turns on them, each with memory and
// files of its own), and no more than its limit of open files leaves room for beside
// the outputs on their way; they may hold half the memory the process may still take.
maskpair::Parallelism parallelismFor(const maskpair::CommandLine& line, std::size_t openFiles) {
  maskpair::Parallelism parallelism;
  const std::size_t processors = maskpair::usableProcessors();
  const maskpair::DescriptorBudget descriptors(openFiles);
  parallelism.jobs = descriptors.jobsFor(line.jobs != 0 ? std::min(line.jobs, processors) : processors);
  parallelism.outputsOnTheWay = descriptors.outputsOnTheWay(parallelism.jobs);
  parallelism.picturesAhead = descriptors.picturesAhead(parallelism.jobs);
  parallelism.memoryBudget = maskpair::usableMemory() / 2;
  parallelism.memoryLeft = maskpair::usableMemory;
  return parallelism;
}

}  // namespace

int main(int argc, char** argv) {
  namespace m = maskpair::messages;
  using maskpair::sjisText;
  using maskpair::verbatimText;
  maskpair::setUpProcess();  // before the console reads the locale
  const maskpair::CommandLine line = maskpair::parseCommandLine(maskpair::commandLineArguments(argc, argv));
  const std::unique_ptr<maskpair::Platform> platform = maskpair::makeSystemPlatform();
  switch (line.action) {
    case maskpair::CommandLineAction::Help:
      platform->writeOut({sjisText(m::kUsage)});
      // Asked for from a window of its own (`start maskpair.exe -h`), it stays until read.
      platform->pauseIfConsoleIsOwn();
      return 0;
    case maskpair::CommandLineAction::Version:
      platform->writeOut({sjisText("maskpair " MASKPAIR_VERSION "\n")});
      return 0;
    case maskpair::CommandLineAction::Refused:
      platform->writeErr({sjisText(m::usage::kProgramName), verbatimText(line.refusedOption),
                          verbatimText(": "), sjisText(refusalText(line.refusal))});
      platform->writeErr({sjisText(m::usage::kHint)});
      platform->pauseIfConsoleIsOwn();
      return 2;
    case maskpair::CommandLineAction::Convert: break;
  }
  // A watch keeps each folder it watches open: it takes the most the system lets the
  // process have, and leaves the batches what they could ever use.
  std::size_t openFiles = maskpair::openFileLimit();
  std::size_t watchedFolders = 0;
  if (line.watch) {
    const std::size_t limit = maskpair::raiseOpenFileLimit();
    openFiles = std::min(limit / 2, kFilesForBatchesBesideAWatch);
    watchedFolders = limit - openFiles;
  }
  const maskpair::Parallelism parallelism = parallelismFor(line, openFiles);
  // With paths, the status tells whether every file and path converted; without, it is
  // 0 on every way through, as the tool always has: what failed was told on the console.
  if (!line.paths.empty()) {
    maskpair::PathRunOptions options;
    options.recursive = line.recursive;
    options.update = line.update;
    options.prune = line.prune;
    options.dryRun = line.dryRun;
    options.watch = line.watch;
    options.watchedFoldersAtMost = watchedFolders;
    return maskpair::convertPaths(*platform, line.paths, parallelism, options) == 0 ? 0 : 1;
  }
  maskpair::runBatch(*platform, parallelism);
  return 0;
}
