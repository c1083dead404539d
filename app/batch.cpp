#include "app/batch.h"

#include <cstddef>

#include "app/batch_report.h"
#include "app/progress_line.h"
#include "messages/messages.h"
#include "platform/current_folder.h"
#include "platform/png_entries.h"

namespace maskpair {

std::size_t countFiles(const PngListing& listing) {
  std::size_t files = 0;
  for (const DirectoryEntry& entry : listing.entries) files += entry.isFolder ? 0 : 1;
  return files;
}

std::size_t convertListedFiles(const std::string& folderPath, const PngListing& listing,
                               ProgressLine& console, const Parallelism& parallelism,
                               OutputNamesWritten& outputsWritten, const BatchRules& rules) {
  // What could be listed is still converted; the user learns that it was not all.
  if (!listing.complete) {
    console.writeErr(
        {verbatimText(folderPath), verbatimText(": "), sjisText(messages::cause::kCannotListFolder)});
  }
  std::vector<FileToConvert> files;
  for (const DirectoryEntry& entry : listing.entries) {
    if (!entry.isFolder) files.push_back({entry.name, entry.name});
  }
  BatchReport report(console, parallelism, outputsWritten, rules);
  report.convertAll(files);
  // Every output has its name before the batch is over.
  report.tellAll();
  return report.failures() + (listing.complete ? 0 : 1);
}

void runBatch(Platform& platform, const Parallelism& parallelism) {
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
  {
    ProgressLine progress(platform, countFiles(listing));
    OutputNamesWritten outputsWritten;
    convertListedFiles(choice.path, listing, progress, parallelism, outputsWritten, BatchRules{});
  }
  platform.writeOut({sjisText(messages::kFinished)});
  platform.pause();
}

}  // namespace maskpair
