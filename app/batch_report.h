#pragma once
// The files of one folder converted in turn, and what the user is told about them.

#include <cstddef>
#include <deque>
#include <set>
#include <string>

#include "app/progress_line.h"
#include "convert/png_file_converter.h"
#include "platform/outputs_in_flight.h"

namespace maskpair {

// Converts files of the current folder one after another while their outputs are
// still on their way to their names, and tells the outcome of each always in the
// order they were converted, each file's lines before anything of a later one,
// however the outputs overtake each other on their way. An entry whose output name
// an earlier entry has already written is skipped with a cause line naming it.
class BatchReport {
 public:
  explicit BatchReport(ProgressLine& console) : console_(console) {}
  // Tells what is still to be told.
  ~BatchReport() { tellAll(); }
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;

  // Converts `name`, a bare name in the current folder; the user knows it as `shownName`.
  void convert(const std::string& name, const std::string& shownName);

  // Tells the outcome of every file, waiting for the outputs still on their way.
  void tellAll() { tell(pending_.size()); }

  // How many of the files told so far were not converted.
  std::size_t failures() const { return failures_; }

 private:
  // One file whose outcome the user has not been told yet.
  struct PendingFile {
    std::string shownName;
    std::string outputKey;         // its output's name as the file system tells names apart
    bool outputNameTaken = false;  // an earlier file of the batch has written that output
    Conversion conversion;
  };

  bool outputNameTaken(const std::string& outputKey);
  void tellFinished();
  void tell(std::size_t count);

  ProgressLine& console_;
  OutputsInFlight inFlight_;
  std::deque<PendingFile> pending_;
  std::set<std::string> outputsWritten_;
  std::size_t failures_ = 0;
};

}  // namespace maskpair
