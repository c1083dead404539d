#include "app/path_batch.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/batch.h"
#include "app/batch_report.h"
#include "app/progress_line.h"
#include "messages/messages.h"
#include "platform/command_line.h"
#include "platform/current_folder.h"
#include "platform/output_name_key.h"
#include "platform/png_entries.h"

namespace maskpair {
namespace {

// The longest path taken: Linux takes no longer one, and one rule serves both systems.
constexpr std::size_t kMaxPathBytes = 4095;

// One piece of the run, made of one path or of files given one after another.
struct Work {
  enum class Kind { Refused, Folder, Files } kind;
  std::string path;                     // Refused, Folder: as given; Files: their folder
  std::string_view cause;               // Refused: why
  PngListing listing;                   // Folder
  std::vector<std::string> names;       // Files: bare names in `path`
  std::vector<std::string> shownNames;  // Files: the paths as given
  std::string folderKey;                // Folder, Files: the folder outputs go under, by its identity
  std::string access;                   // Folder, Files: `path` as the file system is asked about it
};

Work refused(const std::string& path, std::string_view cause) {
  return {Work::Kind::Refused, path, cause, {}, {}, {}, {}, {}};
}

// Makes the folder that `path` is relative to the current one: nothing to do for an
// absolute path, which leads to the same place from anywhere (the tool may well
// have been started in a folder it may not enter).
bool enterStartFor(const std::string& path, const StartingFolder& start) {
  return isAbsolutePath(path) || start.enter();
}

// The folder at `path` by its identity; by its spelling when it has none to be had,
// which then matches only the same spelling.
std::string folderKeyOf(const std::string& path) {
  std::string identity = pathIdentity(path);
  return identity.empty() ? "path:" + path : identity;
}

// What `path` is, looked at from the starting folder.
Work examine(const std::string& path, const StartingFolder& start) {
  namespace cause = messages::cause;
  if (path.empty()) return refused(path, cause::kPathEmpty);
  if (path.size() > kMaxPathBytes) return refused(path, cause::kPathTooLong);
  // Relative to anything else, the path could lead where the user never meant.
  if (!enterStartFor(path, start)) return refused(path, cause::kPathUnreachable);
  const std::string access = accessPath(path);
  switch (examinePath(access)) {
    case PathKind::Missing: return refused(path, cause::kPathNotFound);
    case PathKind::Unreachable: return refused(path, cause::kPathUnreachable);
    case PathKind::Folder: {
      Work work{Work::Kind::Folder, path, {}, {}, {}, {}, folderKeyOf(access), access};
      // Listed now, to know how many pictures the run has; converted in its turn.
      if (enterFolder(access)) work.listing = listPngEntries();
      return work;
    }
    case PathKind::NotAFolder: break;
  }
  FolderAndName parts = splitFolderAndName(access);
  // The output takes the name its folder lists, not a short form it was typed in.
  parts.name = listedName(access, parts.name);
  if (!hasPngExtension(parts.name)) return refused(path, cause::kNeitherFolderNorPng);
  std::string folderKey = folderKeyOf(parts.folder);
  std::string folder = parts.folder;
  return {Work::Kind::Files, folder, {}, {}, {std::move(parts.name)}, {path}, std::move(folderKey), folder};
}

// A source file by the folder it is in and its name as that folder tells names apart.
std::string sourceKey(const std::string& folderKey, const std::string& name) {
  return folderKey + '/' + outputNameKey(name);
}

// The pieces of the run, in the order of `paths`. Each source is converted once,
// however often and however spelt it is named, as a file or within its folder; files
// of one folder given one after another are one batch.
std::vector<Work> plan(const std::vector<std::string>& paths, const StartingFolder& start) {
  std::vector<Work> works;
  std::unordered_set<std::string> sourcesSeen;
  for (const std::string& path : paths) {
    Work work = examine(path, start);
    if (work.kind == Work::Kind::Folder) {
      std::vector<DirectoryEntry>& entries = work.listing.entries;
      entries.erase(std::remove_if(entries.begin(), entries.end(),
                                   [&](const DirectoryEntry& entry) {
                                     return !entry.isFolder &&
                                            !sourcesSeen.insert(sourceKey(work.folderKey, entry.name)).second;
                                   }),
                    entries.end());
    } else if (work.kind == Work::Kind::Files) {
      if (!sourcesSeen.insert(sourceKey(work.folderKey, work.names[0])).second) continue;
      Work* last = works.empty() ? nullptr : &works.back();
      if (last != nullptr && last->kind == Work::Kind::Files && last->folderKey == work.folderKey) {
        last->names.push_back(std::move(work.names[0]));
        last->shownNames.push_back(std::move(work.shownNames[0]));
        continue;
      }
    }
    works.push_back(std::move(work));
  }
  return works;
}

std::size_t countPictures(const std::vector<Work>& works) {
  std::size_t pictures = 0;
  for (const Work& work : works) {
    pictures += work.kind == Work::Kind::Folder ? countFiles(work.listing) : work.names.size();
  }
  return pictures;
}

void writeCause(Console& console, const std::string& path, std::string_view cause) {
  // An empty path is shown as the shell would have been given it.
  console.writeErr({verbatimText(path.empty() ? "\"\"" : path), verbatimText(": "), sjisText(cause)});
}

// Converts one piece of the run; returns how many of its files or paths failed.
std::size_t run(const Work& work, const StartingFolder& start, ProgressLine& console,
                const Parallelism& parallelism, OutputNamesWritten& outputsWritten) {
  namespace cause = messages::cause;
  switch (work.kind) {
    case Work::Kind::Refused: writeCause(console, work.path, work.cause); return 1;
    case Work::Kind::Folder:
      console.writeOut({sjisText(messages::kAnnouncementBeforePath), verbatimText(work.path),
                        sjisText(messages::kAnnouncementAfterPath)});
      if (!enterStartFor(work.path, start) || !enterFolder(work.access)) {
        writeCause(console, work.path, cause::kCannotEnterFolder);
        return 1;
      }
      return convertListedFiles(work.path, work.listing, console, parallelism, outputsWritten,
                                FailureNaming::Every);
    case Work::Kind::Files:
      if (!enterStartFor(work.access, start) || !enterFolder(work.access)) {
        for (const std::string& shown : work.shownNames) writeCause(console, shown, cause::kCannotOpen);
        return work.names.size();
      }
      std::vector<FileToConvert> files;
      for (std::size_t i = 0; i < work.names.size(); ++i)
        files.push_back({work.names[i], work.shownNames[i]});
      BatchReport report(console, parallelism, outputsWritten, FailureNaming::Every);
      report.convertAll(files);
      report.tellAll();
      return report.failures();
  }
  return 0;
}

}  // namespace

std::size_t convertPaths(Platform& platform, const std::vector<std::string>& paths,
                         const Parallelism& parallelism) {
  const StartingFolder start;
  const std::vector<Work> works = plan(paths, start);
  std::size_t failures = 0;
  {
    ProgressLine progress(platform, countPictures(works));
    // Batches into one folder share what it has been given, whatever their order.
    std::unordered_map<std::string, OutputNamesWritten> outputsWritten;
    for (const Work& work : works)
      failures += run(work, start, progress, parallelism, outputsWritten[work.folderKey]);
  }
  platform.writeOut({sjisText(messages::kFinished)});
  platform.pauseIfConsoleIsOwn();
  return failures;
}

}  // namespace maskpair
