#include "app/batch.h"

#include <deque>
#include <set>
#include <string>

#include "app/conversion_report.h"
#include "convert/output_name.h"
#include "convert/png_file_converter.h"
#include "messages/messages.h"
#include "platform/current_folder.h"
#include "platform/output_name_key.h"
#include "platform/outputs_in_flight.h"
#include "platform/png_entries.h"

namespace maskpair {
namespace {

// One entry of the folder whose outcome the user has not been told yet.
struct Untold {
  std::string name;
  std::string outputKey;   // its output's name as the file system tells names apart
  bool nameTaken = false;  // an earlier entry of the run has written its output
  Conversion conversion;
};

// The outputs of a batch on their way to their names, and what the user is told about
// them: always in the folder's order, each file's line before anything of a later
// one, however the outputs overtake each other on their way.
class BatchReport {
 public:
  explicit BatchReport(Console& console) : console_(console) {}

  OutputsInFlight& inFlight() { return inFlight_; }

  // Whether an earlier entry of the run has written the output `outputKey`: a.png
  // and a.PNG both make a.bmp (and on Windows so do A.png and a.png), and the second
  // must not silently replace the first one's picture. An earlier one still on its
  // way decides once it has its name, since a source that fails leaves the name free.
  bool outputNameTaken(const std::string& outputKey) {
    for (std::size_t i = untold_.size(); i-- > 0;) {
      if (untold_[i].outputKey == outputKey && untold_[i].conversion.saving) {
        tell(i + 1);
        break;
      }
    }
    return outputsOfThisRun_.count(outputKey) != 0;
  }

  void add(Untold entry) {
    untold_.push_back(std::move(entry));
    tellFinished();
  }

  // Tells the outcome of every entry, waiting for the outputs still on their way.
  void tellAll() { tell(untold_.size()); }

 private:
  // Tells, in order, the entries that need no more waiting.
  void tellFinished() {
    std::size_t count = 0;
    while (count < untold_.size() && conversionFinished(untold_[count].conversion, inFlight_)) ++count;
    tell(count);
  }

  // Tells the first `count` entries, waiting for each in turn.
  void tell(std::size_t count) {
    for (; count > 0; --count) {
      const Untold& entry = untold_.front();
      if (entry.nameTaken) {
        console_.writeErr(
            {verbatimText(entry.name), verbatimText(": "), sjisText(messages::cause::kOutputNameTaken)});
      } else {
        const ConvertOutcome outcome = finishConversion(entry.conversion, inFlight_);
        reportConvertOutcome(entry.name.c_str(), outcome, entry.conversion.said, console_);
        if (outcome == ConvertOutcome::Converted) outputsOfThisRun_.insert(entry.outputKey);
      }
      untold_.pop_front();
    }
  }

  Console& console_;
  OutputsInFlight inFlight_;
  std::deque<Untold> untold_;
  std::set<std::string> outputsOfThisRun_;
};

}  // namespace

void runBatch(Platform& platform) {
  const FolderChoice choice = platform.browseForFolder(messages::kBrowserTitle);
  if (choice.kind == FolderChoiceKind::Cancelled) return;
  if (choice.kind == FolderChoiceKind::NoPath) {
    platform.writeOut({sjisText(messages::kPathError)});
    return;
  }

  // The path is an argument beside the text, never part of a format.
  platform.writeOut({sjisText(messages::kAnnouncementBeforePath), verbatimText(choice.path),
                     sjisText(messages::kAnnouncementAfterPath)});

  // Converting whatever folder happens to be current instead would write where the
  // user never asked; a folder that cannot be entered ends the run like a bad choice.
  if (!enterFolder(choice.path)) {
    platform.writeOut({sjisText(messages::kPathError)});
    return;
  }

  const PngListing listing = listPngEntries();
  // What could be listed is still converted; the user learns that it was not all.
  if (!listing.complete) {
    platform.writeErr(
        {verbatimText(choice.path), verbatimText(": "), sjisText(messages::cause::kCannotListFolder)});
  }

  {
    BatchReport report(platform);
    for (const DirectoryEntry& entry : listing.entries) {
      if (entry.isFolder) continue;
      Untold untold{entry.name, outputNameKey(makeOutputName(entry.name)), false, {}};
      untold.nameTaken = report.outputNameTaken(untold.outputKey);
      if (!untold.nameTaken) untold.conversion = convertPngFile(entry.name.c_str(), report.inFlight());
      report.add(std::move(untold));
    }
    // Every output has its name before the run says it is finished.
    report.tellAll();
  }

  platform.writeOut({sjisText(messages::kFinished)});
  platform.pause();
}

}  // namespace maskpair
