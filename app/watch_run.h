#pragma once
// The watch that follows a run on paths with -w: every "*.png" saved, moved or copied
// into a folder of the run afterwards is converted as -u converts, until an interrupt
// asks the tool to stop or nothing is left to watch.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_workers.h"
#include "app/path_batch.h"
#include "app/path_plan.h"
#include "platform/folder_watch.h"
#include "platform/platform.h"

namespace maskpair {

class Watch;

// A watch over what a run's plan names: begun before the run converts anything, so
// that nothing saved meanwhile is missed, and run once it has.
class PathWatch {
 public:
  PathWatch(Platform& platform, FolderWatch& watch, const StartingFolder& start,
            const Parallelism& parallelism, const PathRunOptions& options);
  ~PathWatch();
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;

  // Watches the folders and files of `works`, the plan of the run on `paths`.
  void begin(const std::vector<Work>& works, const std::vector<std::string>& paths);
  // Once the run has converted them (leaving `stillWritten[i]` of `works[i]`, still open
  // for writing): converts what is saved until an interrupt asks the tool to stop or
  // nothing is left to watch. Returns how many failed: pictures told as failed, and
  // paths of the command line whose folders went away.
  std::size_t run(const std::vector<std::vector<std::string>>& stillWritten);

 private:
  std::unique_ptr<Watch> watch_;
  const std::vector<Work>* works_ = nullptr;
};

}  // namespace maskpair
