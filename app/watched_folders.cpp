/*
 * Keeps a table of folders where a folder's number is its index, found again by watch id or
 * identity key. Dropped entries are only marked gone, so numbers and parent links stay valid. A
 * folder is entered through its watch if it has one, otherwise through its path, checked against
 * the stored key.
 */
#include "app/watched_folders.h"

#include "app/path_plan.h"
#include "platform/command_line.h"
#include "platform/png_entries.h"

namespace maskpair {

std::size_t WatchedFolders::numberOf(WatchId id) const {
  const auto found = byWatch_.find(id);
  return found == byWatch_.end() ? kNoFolder : found->second;
}

std::size_t WatchedFolders::numberByKey(const std::string& key) const {
  const auto found = byKey_.find(key);
  return found == byKey_.end() ? kNoFolder : found->second;
}

std::size_t WatchedFolders::add(WatchedFolder&& folder) {
  const std::size_t number = folders_.size();
  // Folders without a watch all share kNoWatch, so it cannot serve as a key here.
  if (folder.id != kNoWatch) byWatch_[folder.id] = number;
  byKey_[folder.key] = number;
  folders_.push_back(std::move(folder));
  ++watched_;
  return number;
}

void WatchedFolders::rewatch(std::size_t folder, WatchId id) {
  WatchedFolder& watched = folders_[folder];
  // With the same id, going on would end the very watch that is to be kept.
  if (watched.id == id) return;
  if (watched.id != kNoWatch) {
    watch_.remove(watched.id);
    byWatch_.erase(watched.id);
  }
  watched.id = id;
  if (id != kNoWatch) byWatch_[id] = folder;
}

void WatchedFolders::drop(std::size_t folder) {
  WatchedFolder& watched = folders_[folder];
  // A second drop must not lower the unsigned watched_ again.
  if (watched.gone) return;
  watched.gone = true;
  if (watched.id != kNoWatch) {
    watch_.remove(watched.id);
    byWatch_.erase(watched.id);
  }
  byKey_.erase(watched.key);
  --watched_;
}

std::string WatchedFolders::shownOf(std::size_t folder) const {
  const WatchedFolder& watched = folders_[folder];
  return watched.parent == kNoFolder ? watched.shown : joinPath(shownOf(watched.parent), watched.name);
}

std::string WatchedFolders::shownFileOf(std::size_t folder, const std::string& name) const {
  const auto& only = folders_[folder].only;
  const auto given = only.find(name);
  return given != only.end() ? given->second : joinPath(shownOf(folder), name);
}

bool WatchedFolders::wanted(std::size_t folder, const std::string& name) const {
  const WatchedFolder& watched = folders_[folder];
  return !watched.gone && hasPngExtension(name) && (watched.only.empty() || watched.only.count(name) != 0);
}

bool WatchedFolders::enter(std::size_t folder) {
  const WatchedFolder& watched = folders_[folder];
  if (watched.gone) return false;
  if (watched.id != kNoWatch) return watch_.enter(watched.id);
  const std::string path = shownOf(folder);
  // The identity is compared before entering, so another folder now at this path is refused.
  return enterStartFor(path, start_) && pathIdentity(accessPath(path)) == watched.key &&
         enterFolder(accessPath(path));
}

bool WatchedFolders::stillThere(std::size_t folder) {
  const WatchedFolder& watched = folders_[folder];
  if (watched.id != kNoWatch && watch_.removed(watched.id)) return false;
  if (watched.parent != kNoFolder) {
    // The bare name is looked up in the current folder, so the parent has to be entered first.
    return !folders_[watched.parent].gone && enter(watched.parent) &&
           pathIdentity(watched.name) == watched.key;
  }
  return enterStartFor(watched.shown, start_) && pathIdentity(accessPath(watched.shown)) == watched.key;
}

bool WatchedFolders::below(std::size_t folder, std::size_t ancestor) const {
  // Starts at the parent, so a folder is not below itself: if 2 lies in 1 and 1 in 0, below(2, 0)
  // is true and below(0, 0) false.
  for (std::size_t at = folders_[folder].parent; at != kNoFolder; at = folders_[at].parent) {
    if (at == ancestor) return true;
  }
  return false;
}

}  // namespace maskpair
