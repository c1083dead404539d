#pragma once
// What a batch knows of the outputs that its folder's "out" holds from earlier runs,
// and keeps true: which pictures are up to date (with -u they are not converted
// again, their outputs left untouched), and the records of those converted now,
// written to the state file (state_file.h) only once their outputs have their names.

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "app/state_file.h"
#include "platform/console.h"
#include "platform/file_stamp.h"
#include "platform/output_namer.h"

namespace maskpair {

enum class StateUse {
  None,      // the run without arguments: no state is read or written
  KeepTrue,  // a run on paths without -u: where a state file is there, its records are kept true
  Update,    // -u: up-to-date pictures are skipped, and the state file is written
};

// What a source was just before it was converted.
struct SourceSeen {
  FileStamp stamp;
  std::uint64_t hash = 0;
  bool hashed = false;
  // Its bytes are still to be hashed for its record, as it is converted (by a worker,
  // beside the others, where there are workers).
  bool hashWanted = false;
};

// Hashes the source `name` for its record, when `seen` wants that and has no hash yet.
void hashForRecord(const std::string& name, SourceSeen& seen);

class OutputState {
 public:
  // A source changed this close before its record was made may have changed again in
  // the same tick of its file system's clock (2 s on FAT): its times are not trusted.
  static constexpr std::int64_t kTimesTrustedAfter = 2'000'000'000;
  // How often a long batch writes what it has recorded so far.
  static constexpr std::chrono::seconds kSaveEvery{5};

  // The state of "out" in the current folder; `outShown` names that folder to the
  // user. With `dryRun` nothing is ever written or removed.
  OutputState(StateUse use, const std::string& outShown, Console& console, bool dryRun = false);

  // Whether the state is read and kept at all.
  bool active() const { return active_; }
  // Whether the source `name` needs no converting: it and its output are what the
  // last conversion left (by their times, or, where those moved, by the source's
  // bytes). Otherwise `seen` tells what the source is now, to be recorded.
  bool upToDate(const std::string& name, SourceSeen& seen);
  // `name` has been converted from what `seen` says and its output has its name.
  void converted(const std::string& name, const std::string& output, const SourceSeen& seen);
  // Writes the state file when a write is due (every kSaveEvery) or, with `last`,
  // whenever anything changed.
  void save(OutputNamer& namer, bool last);
  // Removes each output whose record names a source that is gone, when it is still
  // the file this tool wrote (a file put in "out" by anyone else is never touched),
  // naming each on standard output; with dryRun, only names them.
  void prune();

 private:
  Console& console_;
  const StateUse use_;
  const std::string outShown_;
  const std::string stateShown_;
  const bool dryRun_;
  bool active_ = false;
  bool changed_ = false;  // the records differ from the file's
  bool saveFailed_ = false;
  OutputRecords records_;
  std::set<std::string> recordedNow_;  // sources whose records this run made
  std::chrono::steady_clock::time_point lastSaved_;
};

}  // namespace maskpair
