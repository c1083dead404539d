#include "app/path_batch.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "app/batch.h"
#include "app/batch_report.h"
#include "app/path_plan.h"
#include "app/progress_line.h"
#include "app/watch_run.h"
#include "convert/output_name.h"
#include "messages/messages.h"
#include "platform/command_line.h"
#include "platform/current_folder.h"

namespace maskpair {
namespace {

void writeCause(Console& console, const std::string& path, std::string_view cause) {
  // An empty path is shown as the shell would have been given it.
  console.writeErr({verbatimText(path.empty() ? "\"\"" : path), verbatimText(": "), sjisText(cause)});
}

// How the files of `work` are told and kept: every failure named, and the state of
// their "out" kept true, or with -u used.
BatchRules rulesFor(const Work& work, const PathRunOptions& options, UpToDateCount& counted,
                    std::vector<std::string>* stillWritten) {
  BatchRules rules;
  rules.naming = FailureNaming::Every;
  rules.state = options.update ? StateUse::Update : StateUse::KeepTrue;
  rules.outShown = joinPath(work.path, kOutFolder);
  rules.counted = options.update ? &counted : nullptr;
  // Only a folder's whole batch knows which of its sources are gone.
  rules.prune = options.prune && work.kind == Work::Kind::Folder;
  rules.dryRun = options.dryRun;
  // A watch converts what is still being written once it is closed.
  rules.stillWritten = stillWritten;
  return rules;
}

// Converts one piece of the run; returns how many of its files or paths failed.
std::size_t run(const Work& work, const StartingFolder& start, ProgressLine& console,
                const Parallelism& parallelism, const PathRunOptions& options, UpToDateCount& counted,
                OutputNamesWritten& outputsWritten, std::vector<std::string>* stillWritten) {
  namespace cause = messages::cause;
  switch (work.kind) {
    case Work::Kind::Refused: writeCause(console, work.path, work.cause); return 1;
    case Work::Kind::Passed: writeCause(console, work.path, work.cause); return 0;
    case Work::Kind::Folder:
      console.writeOut({sjisText(messages::kAnnouncementBeforePath), verbatimText(work.path),
                        sjisText(messages::kAnnouncementAfterPath)});
      if (!enterStartFor(work.path, start) || !enterFolder(work.access)) {
        writeCause(console, work.path, cause::kCannotEnterFolder);
        return 1;
      }
      return convertListedFiles(work.path, work.listing, console, parallelism, outputsWritten,
                                rulesFor(work, options, counted, stillWritten));
    case Work::Kind::Files:
      if (!enterStartFor(work.access, start) || !enterFolder(work.access)) {
        for (const std::string& shown : work.shownNames) writeCause(console, shown, cause::kCannotOpen);
        return work.names.size();
      }
      std::vector<FileToConvert> files;
      for (std::size_t i = 0; i < work.names.size(); ++i)
        files.push_back({work.names[i], work.shownNames[i]});
      BatchReport report(console, parallelism, outputsWritten,
                         rulesFor(work, options, counted, stillWritten));
      report.convertAll(files);
      report.tellAll();
      return report.failures();
  }
  return 0;
}

}  // namespace

std::size_t convertPaths(Platform& platform, const std::vector<std::string>& paths,
                         const Parallelism& parallelism, const PathRunOptions& options) {
  const StartingFolder start;
  // Asked for before the run, which a watch begins with: an interrupt then ends both
  // with every output whole.
  if (options.watch) stopGentlyOnInterrupts();
  const std::vector<Work> works = plan(paths, start, options.recursive);
  std::unique_ptr<FolderWatch> folderWatch;
  std::unique_ptr<PathWatch> watch;
  if (options.watch) {
    folderWatch = makeFolderWatch(options.watchedFoldersAtMost);
    watch = std::make_unique<PathWatch>(platform, *folderWatch, start, parallelism, options);
    watch->begin(works, paths);
  }
  std::size_t failures = 0;
  UpToDateCount counted;
  std::vector<std::vector<std::string>> stillWritten(works.size());
  {
    ProgressLine progress(platform, countPictures(works));
    // Batches into one folder share what it has been given, whatever their order.
    std::unordered_map<std::string, OutputNamesWritten> outputsWritten;
    for (std::size_t i = 0; i < works.size(); ++i) {
      failures += run(works[i], start, progress, parallelism, options, counted,
                      outputsWritten[works[i].folderKey], options.watch ? &stillWritten[i] : nullptr);
    }
  }
  if (options.update) {
    const std::string count = std::to_string(counted.upToDate) + "/" + std::to_string(counted.pictures);
    platform.writeOut(
        {sjisText(messages::kUpToDateBefore), sjisText(count), sjisText(messages::kUpToDateAfter)});
  }
  if (watch && !stopRequested()) failures += watch->run(stillWritten);
  platform.writeOut({sjisText(messages::kFinished)});
  if (options.watch) {
    stoppedAsAsked();
  } else {
    platform.pauseIfConsoleIsOwn();
  }
  return failures;
}

}  // namespace maskpair
