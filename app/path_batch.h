#pragma once
// The batch on paths from the command line: folders and files, in the order given.

#include <cstddef>
#include <string>
#include <vector>

#include "app/batch_report.h"
#include "platform/platform.h"

namespace maskpair {

// Converts every path of `paths` (at least one), each relative to the current folder
// or absolute: a folder as a chosen folder is (its announcement, then every "*.png"
// directly in it into its "out"), a file named "*.png" alone into the "out" beside
// it, the files of one folder given one after another as one batch. A path that
// cannot be used is named with its cause on standard error, and the others are still
// converted. Then the closing text (with `watch`, once the watch ends), and the pause
// only where the console would close with the tool, never after a watch. No dialog, and nothing read from
// standard input. With `recursive`, every folder below a folder path is converted too, each as a folder path
// is, right after the folder it is in (see convertPaths' plan). With `update`, only what changed since the
// last conversion is converted (see BatchReport and OutputState).
struct PathRunOptions {
  bool recursive = false;
  bool update = false;
  bool prune = false;   // with update: outputs whose sources are gone are removed
  bool dryRun = false;  // what would be converted or removed is named, nothing is done
  // With update: after the run, each picture saved into its folders is converted as it
  // is (see watchAfterRun), keeping at most `watchedFoldersAtMost` folders open.
  bool watch = false;
  std::size_t watchedFoldersAtMost = 0;
};

// Returns how many files and paths failed.
std::size_t convertPaths(Platform& platform, const std::vector<std::string>& paths,
                         const Parallelism& parallelism = {}, const PathRunOptions& options = {});

}  // namespace maskpair
