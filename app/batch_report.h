#pragma once
// The files of one folder converted, and what the user is told about them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/batch_workers.h"
#include "app/output_state.h"
#include "app/progress_line.h"
#include "app/recorded_console.h"
#include "convert/output_name.h"
#include "convert/png_file_converter.h"
#include "platform/kept_output_folder.h"
#include "platform/output_namer.h"
#include "platform/zeroed_memory.h"

namespace maskpair {

// The output names that a run has written into one folder, as outputNameKey gives
// them. Every batch of the run that writes there shares it, so that a.PNG never
// replaces the a.bmp of a.png, however the paths that named them were spelt.
using OutputNamesWritten = std::unordered_set<std::string>;

// What a batch says of a file that failed: as the folder dialog's run always has (the
// not-a-PNG message alone, on standard output), or with every failure also named on
// standard error, as a run on paths does.
enum class FailureNaming { AsTheDialogRun, Every };

// Of the pictures a run with -u looked at, how many were up to date.
struct UpToDateCount {
  std::size_t pictures = 0;
  std::size_t upToDate = 0;
};

// A file that did not convert, and what would have been said of it.
struct HeldFailure {
  std::string name;
  RecordedConsole said;
};

// How a batch tells its files, and what it keeps of them for later runs.
struct BatchRules {
  FailureNaming naming = FailureNaming::AsTheDialogRun;
  StateUse state = StateUse::None;
  std::string outShown;              // the folder "out" of the batch, as the user knows it
  UpToDateCount* counted = nullptr;  // with -u: where its pictures are counted
  bool prune = false;                // outputs whose sources are gone are removed at the end
  bool dryRun = false;               // what would be converted or removed is named, nothing done
  // A watch's: failures are held here, not told; files some process still has open for
  // writing are named here, not converted.
  std::vector<HeldFailure>* heldFailures = nullptr;
  std::vector<std::string>* stillWritten = nullptr;
};

// Converts files of the current folder while their outputs are still on their way
// to their names, and tells the outcome of each always in the batch's order, each
// file's lines before anything of a later one, however the outputs overtake each
// other on their way. An entry whose output name an earlier entry has already
// written is skipped with a cause line naming it. With more than one job, that many
// workers (BatchWorkers) read, decode and compose the files ahead, in memory of their own, within
// the memory budget; each bitmap is still saved, named and told in the batch's order,
// so that every byte of every output and every word said are as with one. With -u, a
// picture that its folder's state shows up to date is passed over, saying nothing,
// its output untouched; the state learns each output as soon as it has its name. Once
// an interrupt has asked the program to stop, no further file is begun.
class BatchReport {
 public:
  BatchReport(ProgressLine& console, Parallelism parallelism, OutputNamesWritten& outputsWritten,
              const BatchRules& rules)
      : console_(console),
        parallelism_(parallelism),
        naming_(rules.naming),
        counted_(rules.counted),
        prune_(rules.prune),
        dryRun_(rules.dryRun),
        heldFailures_(rules.heldFailures),
        stillWritten_(rules.stillWritten),
        namer_(parallelism.outputsOnTheWay),
        state_(rules.state, rules.outShown, console, rules.dryRun),
        outputsWritten_(outputsWritten) {}
  // Tells what is still to be told.
  ~BatchReport() { tellAll(); }
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;

  // Converts every file of `files`, in their order.
  void convertAll(const std::vector<FileToConvert>& files);

  // Tells the outcome of every file, waiting for the outputs still on their way, and
  // writes what the state has learnt.
  void tellAll() {
    tell(pending_.size());
    if (prune_) state_.prune();
    prune_ = false;
    state_.save(namer_, true);
    // The pixel blocks kept from picture to picture go back with the batch.
    releaseKeptPixels();
  }

  // How many of the files told so far were not converted (those held not counted).
  std::size_t failures() const { return failures_; }
  // How many of the files told so far were converted.
  std::size_t converted() const { return converted_; }

 private:
  // One file whose outcome the user has not been told yet.
  struct PendingFile {
    std::string name;  // in the current folder
    std::string shownName;
    std::string outputKey;         // its output's name as the file system tells names apart
    bool outputNameTaken = false;  // an earlier file of the batch has written that output
    Conversion conversion;
    SourceSeen seen;  // the source before it was converted, for the state
  };
  // The file as it waits to be told, marked to be skipped when an earlier file of the
  // batch has written its output name.
  void passOverUpToDate(const std::vector<FileToConvert>& allFiles, std::vector<FileToConvert>& files,
                        std::vector<SourceSeen>& seen);
  void nameWhatWouldConvert(const std::vector<FileToConvert>& files);
  PendingFile begin(const FileToConvert& file, const SourceSeen& seen);
  void handOn(PendingFile& file, BatchWorkers::Converted& converted);
  void add(PendingFile&& file);
  bool outputNameTaken(const std::string& outputKey);
  void tellFinished();
  void tell(std::size_t count);

  ProgressLine& console_;
  const Parallelism parallelism_;
  const FailureNaming naming_;
  UpToDateCount* const counted_;
  bool prune_;
  const bool dryRun_;
  std::vector<HeldFailure>* const heldFailures_;
  std::vector<std::string>* const stillWritten_;
  KeptOutputFolder out_{kOutFolder};  // where the batch's outputs go, opened once for them all
  OutputNamer namer_;
  OutputState state_;
  std::deque<PendingFile> pending_;
  OutputNamesWritten& outputsWritten_;
  std::size_t failures_ = 0;
  std::size_t converted_ = 0;
};

}  // namespace maskpair
