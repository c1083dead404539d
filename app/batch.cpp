#include "app/batch.h"

#include <set>
#include <string>

#include "convert/output_name.h"
#include "convert/png_file_converter.h"
#include "messages/messages.h"
#include "platform/current_folder.h"
#include "platform/output_name_key.h"
#include "platform/png_entries.h"

namespace maskpair {

int runBatch(Platform& platform) {
  const FolderChoice choice = platform.browseForFolder(messages::kBrowserTitle);
  if (choice.kind == FolderChoiceKind::Cancelled) return 0;
  if (choice.kind == FolderChoiceKind::NoPath) {
    platform.writeOut({sjisText(messages::kPathError)});
    return 0;
  }

  // The path is an argument beside the text, never part of a format.
  platform.writeOut({sjisText(messages::kAnnouncementBeforePath), verbatimText(choice.path),
                     sjisText(messages::kAnnouncementAfterPath)});

  // Converting whatever folder happens to be current instead would write where the
  // user never asked; a folder that cannot be entered ends the run like a bad choice.
  if (!enterFolder(choice.path)) {
    platform.writeOut({sjisText(messages::kPathError)});
    return 0;
  }

  const PngListing listing = listPngEntries();
  // What could be listed is still converted; the user learns that it was not all.
  if (!listing.complete) {
    platform.writeErr(
        {verbatimText(choice.path), verbatimText(": "), sjisText(messages::cause::kCannotListFolder)});
  }

  // Outputs written in this run, by name as the file system tells names apart:
  // a.png and a.PNG both make a.bmp (and on Windows so do A.png and a.png), and the
  // second must not silently replace the first one's picture.
  std::set<std::string> outputsOfThisRun;
  for (const DirectoryEntry& entry : listing.entries) {
    if (entry.isFolder) continue;
    std::string outputKey = outputNameKey(makeOutputName(entry.name));
    if (outputsOfThisRun.count(outputKey) != 0) {
      platform.writeErr(
          {verbatimText(entry.name), verbatimText(": "), sjisText(messages::cause::kOutputNameTaken)});
      continue;
    }
    PngDiagnostics said;
    const ConvertOutcome outcome = convertPngFileQuietly(entry.name.c_str(), said);
    reportConvertOutcome(entry.name.c_str(), outcome, said, platform);
    if (outcome == ConvertOutcome::Converted) outputsOfThisRun.insert(std::move(outputKey));
  }

  platform.writeOut({sjisText(messages::kFinished)});
  platform.pause();
  return 0;
}

}  // namespace maskpair
