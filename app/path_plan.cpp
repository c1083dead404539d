#include "app/path_plan.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/batch.h"
#include "convert/output_name.h"
#include "messages/messages.h"
#include "platform/command_line.h"
#include "platform/output_name_key.h"

namespace maskpair {
namespace {

// The longest path taken: Linux takes no longer one, and one rule serves both systems.
constexpr std::size_t kMaxPathBytes = 4095;

Work refused(const std::string& path, std::string_view cause) {
  return {Work::Kind::Refused, path, cause, {}, {}, {}, {}, {}};
}

// The folder at `path` by its identity; by its spelling when it has none to be had,
// which then matches only the same spelling.
std::string folderKeyOf(const std::string& path) {
  std::string identity = pathIdentity(path);
  return identity.empty() ? "path:" + path : identity;
}

// What `path` is, looked at from the starting folder; with `below`, the folders in
// a folder that a run over the tree enters go there.
Work examine(const std::string& path, const StartingFolder& start, FoundFolder* below = nullptr) {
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
      if (enterFolder(access)) {
        work.listing = listPngEntries();
        bool complete = true;
        if (below != nullptr) *below = foldersToEnter(complete);
        work.listing.complete = work.listing.complete && complete;
      }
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

// Adds `work` to the run, less the sources an earlier piece converts already; files
// of one folder given one after another are one batch.
void add(Work&& work, std::vector<Work>& works, std::unordered_set<std::string>& sourcesSeen) {
  if (work.kind == Work::Kind::Folder) {
    std::vector<DirectoryEntry>& entries = work.listing.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const DirectoryEntry& entry) {
                                   return !entry.isFolder &&
                                          !sourcesSeen.insert(sourceKey(work.folderKey, entry.name)).second;
                                 }),
                  entries.end());
  } else if (work.kind == Work::Kind::Files) {
    if (!sourcesSeen.insert(sourceKey(work.folderKey, work.names[0])).second) return;
    Work* last = works.empty() ? nullptr : &works.back();
    if (last != nullptr && last->kind == Work::Kind::Files && last->folderKey == work.folderKey) {
      last->names.push_back(std::move(work.names[0]));
      last->shownNames.push_back(std::move(work.shownNames[0]));
      return;
    }
  }
  works.push_back(std::move(work));
}

}  // namespace

FoundFolder foldersToEnter(bool& complete) {
  SubfolderListing listing = listSubfolders();
  complete = listing.complete;
  FoundFolder found;
  const std::string outKey = outputNameKey(kOutFolder);
  for (Subfolder& folder : listing.folders) {
    if (folder.hidden || outputNameKey(folder.name) == outKey) continue;
    (folder.link ? found.links : found.entered).push_back(std::move(folder.name));
  }
  std::sort(found.entered.begin(), found.entered.end());
  std::sort(found.links.begin(), found.links.end());
  return found;
}

std::vector<Work> plan(const std::vector<std::string>& paths, const StartingFolder& start, bool recursive) {
  std::vector<Work> works;
  std::unordered_set<std::string> sourcesSeen;
  for (const std::string& path : paths) {
    if (!recursive) {
      add(examine(path, start), works, sourcesSeen);
      continue;
    }
    // Depth first, without recursion: a tree may be thousands of folders deep.
    std::vector<std::string> toExamine{path};
    while (!toExamine.empty()) {
      const std::string next = std::move(toExamine.back());
      toExamine.pop_back();
      FoundFolder below;
      Work work = examine(next, start, &below);
      add(std::move(work), works, sourcesSeen);
      for (const std::string& link : below.links) {
        works.push_back({Work::Kind::Passed,
                         joinPath(next, link),
                         messages::cause::kLinkNotFollowed,
                         {},
                         {},
                         {},
                         {},
                         {}});
      }
      for (auto folder = below.entered.rbegin(); folder != below.entered.rend(); ++folder) {
        toExamine.push_back(joinPath(next, *folder));
      }
    }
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

bool enterStartFor(const std::string& path, const StartingFolder& start) {
  return isAbsolutePath(path) || start.enter();
}

}  // namespace maskpair
