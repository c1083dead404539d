#pragma once
// When a watch converts what it was told of: a file once it has been saved and left
// alone, a failure once no new save of the file has followed it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/recorded_console.h"

namespace maskpair {

class WatchSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  // A file, by the watch's number of its folder and its name there.
  using File = std::pair<std::size_t, std::string>;
  struct Failure {
    File file;
    RecordedConsole said;
  };

  // Saved files fall due once no change at all has come for `quiet` (so that a short
  // burst of saves is converted as one batch), or once the oldest of them has waited
  // `longest` (so that a long burst is converted while it goes on, and changes that
  // never stop do not hold the others back); a file is never taken within `quiet` of
  // its own last change (one saved twice quickly is converted once).
  WatchSchedule(std::chrono::milliseconds quiet, std::chrono::milliseconds longest)
      : quiet_(quiet), longest_(longest) {}

  // `file` was saved, whole as far as anyone can tell: it is to be converted.
  void saved(const File& file, Clock::time_point now);
  // `file` is being written: not to be converted before it is saved.
  void writing(const File& file, Clock::time_point now);
  // `file` was removed or moved away: nothing is to be done with it.
  void removed(const File& file);
  // Every file of the folder `folder` is forgotten.
  void forget(std::size_t folder);

  // The saved files due at `now`, in the order their last saves came, and no longer here.
  std::vector<File> takeDue(Clock::time_point now);
  // When the next saved file falls due; Clock::time_point::max() when none is waiting.
  Clock::time_point nextDue() const;

  // Converting `file` failed with what `said` says: it is told once `quiet` has passed
  // with no new change to the file, and dropped if one comes.
  void failed(const File& file, RecordedConsole said, Clock::time_point now);
  // The failures due at `now`, in the order they came, and no longer here.
  std::vector<Failure> takeFailuresDue(Clock::time_point now);
  // When the next failure falls due; Clock::time_point::max() when none is held.
  Clock::time_point nextFailureDue() const;

 private:
  struct Waiting {
    bool saved = false;       // false: being written
    Clock::time_point since;  // its first change since it was last converted
    Clock::time_point last;   // its last change
    std::uint64_t order = 0;  // when it was last saved
  };
  struct HeldFailure {
    RecordedConsole said;
    Clock::time_point at;
    std::uint64_t order;
  };
  void changed(const File& file, Clock::time_point now);

  const std::chrono::milliseconds quiet_;
  const std::chrono::milliseconds longest_;
  std::map<File, Waiting> waiting_;
  std::map<File, HeldFailure> failures_;
  Clock::time_point lastChange_{};
  std::uint64_t nextOrder_ = 0;
};

}  // namespace maskpair
