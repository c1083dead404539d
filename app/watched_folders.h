#pragma once
// The folders a watch holds: what each is (a path of the command line, or a folder
// below one), how they hang together, and how each is reached now, through its watch
// or, without one, by its path while that still leads to it.

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/current_folder.h"
#include "platform/folder_watch.h"

namespace maskpair {

inline constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);

struct WatchedFolder {
  std::string shown;  // a path of the command line; empty below one (see name)
  std::size_t parent = kNoFolder;
  std::string name;       // below a path: its name in `parent`
  std::string key;        // its identity
  WatchId id = kNoWatch;  // kNoWatch: looked at now and then instead
  bool given = false;     // a path of the command line: its loss is a failure
  bool tree = false;      // folders made in it are watched too (-r)
  bool gone = false;
  // Files given one by one: only these, each by the path it was given as; empty: every "*.png".
  std::map<std::string, std::string> only;
  // What the run's plan listed in it: the first look after the run leaves them to the run.
  std::unordered_set<std::string> listedByThePlan;
};

class WatchedFolders {
 public:
  WatchedFolders(FolderWatch& watch, const StartingFolder& start) : watch_(watch), start_(start) {}

  std::size_t size() const { return folders_.size(); }
  WatchedFolder& operator[](std::size_t folder) { return folders_[folder]; }
  const WatchedFolder& operator[](std::size_t folder) const { return folders_[folder]; }
  // How many are not gone.
  std::size_t watched() const { return watched_; }

  // Its number, by its watch or its identity; kNoFolder when none is held.
  std::size_t numberOf(WatchId id) const;
  std::size_t numberByKey(const std::string& key) const;

  // Holds `folder` (watched already, or not at all); returns its number.
  std::size_t add(WatchedFolder&& folder);
  // `folder` is watched by `id` from now on, its old watch ended.
  void rewatch(std::size_t folder, WatchId id);
  // Lets go of `folder`, its watch ended: it is gone.
  void drop(std::size_t folder);

  // The folder, and a file `name` in it, as the user knows them.
  std::string shownOf(std::size_t folder) const;
  std::string shownFileOf(std::size_t folder, const std::string& name) const;
  // Whether a change to the file `name` of `folder` is one to convert on.
  bool wanted(std::size_t folder, const std::string& name) const;
  // Makes it the current folder.
  bool enter(std::size_t folder);
  // Whether it is still where it was: not removed, and its path (in its parent, for
  // one below a path) leads to it.
  bool stillThere(std::size_t folder);
  // Whether `folder` is below `ancestor`.
  bool below(std::size_t folder, std::size_t ancestor) const;

 private:
  FolderWatch& watch_;
  const StartingFolder& start_;
  std::vector<WatchedFolder> folders_;
  std::unordered_map<WatchId, std::size_t> byWatch_;
  std::unordered_map<std::string, std::size_t> byKey_;
  std::size_t watched_ = 0;
};

}  // namespace maskpair
