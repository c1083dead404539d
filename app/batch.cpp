#include "app/batch.h"

#include "convert/png_file_converter.h"
#include "messages/messages.h"
#include "platform/current_folder.h"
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

  for (const DirectoryEntry& entry : listPngEntries()) {
    if (entry.isFolder) continue;
    convertPngFile(entry.name.c_str(), platform);
  }

  platform.writeOut({sjisText(messages::kFinished)});
  platform.pause();
  return 0;
}

}  // namespace maskpair
