#include "app/watch_run.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "app/batch_report.h"
#include "app/progress_line.h"
#include "app/watch_schedule.h"
#include "app/watched_folders.h"
#include "convert/output_name.h"
#include "messages/messages.h"
#include "platform/command_line.h"
#include "platform/file_stamp.h"
#include "platform/output_name_key.h"

namespace maskpair {
namespace {

using Clock = std::chrono::steady_clock;

// A file left alone this long after its save is taken as whole; a burst of saves is
// one batch when no save of it comes further apart than this.
constexpr std::chrono::milliseconds kQuiet{50};
// A long burst has what it saved so far converted this often, while it goes on.
constexpr std::chrono::milliseconds kLongestWait{50};
// How often a folder whose changes are not told is looked at, and how often a system
// that tells no closes has a file still being written looked at again.
constexpr std::chrono::milliseconds kScanEvery{2000};
constexpr std::chrono::milliseconds kWrittenLookedAtEvery{250};
// A folder gone is told this long after, once the folders above it have had time to go too.
constexpr std::chrono::milliseconds kGoneToldAfter{500};

}  // namespace

class Watch {
 public:
  Watch(Platform& platform, FolderWatch& watch, const StartingFolder& start, const Parallelism& parallelism,
        const PathRunOptions& options)
      : platform_(platform),
        watch_(watch),
        start_(start),
        parallelism_(parallelism),
        options_(options),
        schedule_(kQuiet, kLongestWait),
        folders_(watch, start) {}

  void addGiven(const Work& work, bool given);
  void mergeGiven(WatchedFolder& existing, const Work& work, bool given) const;
  void addFoldersNamed(std::size_t parent, const std::string& name, std::vector<std::size_t>& folders) const;
  void placeBelowItsFolder(WatchedFolder& folder) const;
  void takeStillWritten(const Work& work, const std::vector<std::string>& stillWritten);
  std::size_t run();

 private:
  std::size_t add(WatchedFolder&& folder, WatchRefusal refusal);
  void startWatching(WatchedFolder& folder, const std::string& path, WatchRefusal& refusal);
  void addTree(std::size_t parent, const std::string& name);
  std::size_t addBelow(std::size_t parent, const std::string& name, bool& isNew);
  std::vector<std::string> picturesToLookAt(std::size_t folder, bool first);
  void sayNotNotified(std::size_t folder);
  void take(const std::vector<FolderChange>& changes);
  void takeFileChange(const FolderChange& change, std::size_t folder);
  void dropGone(const std::vector<std::size_t>& candidates);
  void tellGone(Clock::time_point now);
  void convertDue();
  void convert(std::size_t folder, const std::vector<std::string>& names, bool prune);
  void tellFailuresDue(Clock::time_point now);
  void scan(std::size_t folder, bool first = false);
  void scanWhenDue();
  void lookAgainAtWritten();
  Clock::time_point nextWake() const;
  void eraseStatus();
  void showStatus(std::size_t converted);

  Platform& platform_;
  FolderWatch& watch_;
  const StartingFolder& start_;
  const Parallelism parallelism_;
  const PathRunOptions options_;
  WatchSchedule schedule_;
  WatchedFolders folders_;
  std::unordered_map<std::string, std::size_t> byShown_;  // the plan's folders, while they are added
  std::size_t failures_ = 0;
  std::map<WatchSchedule::File, FileStamp> failedAs_;  // for scans: failed as it is now, not tried again
  std::unordered_set<std::size_t> pruneDue_;
  std::vector<std::pair<std::size_t, Clock::time_point>> goneToTell_;  // dropped, not told yet
  std::vector<WatchSchedule::File> written_;  // still being written, where no close is told
  Clock::time_point writtenLookedAt_{};
  Clock::time_point nextScan_{};
  bool overflowSaid_ = false;
  bool notNotifiedSaid_ = false;
  bool rescanAll_ = false;
  bool statusShown_ = false;
  std::size_t convertedNow_ = 0;
};

void Watch::sayNotNotified(std::size_t folder) {
  if (notNotifiedSaid_) return;
  notNotifiedSaid_ = true;
  eraseStatus();
  platform_.writeErr(
      {verbatimText(folders_.shownOf(folder)), verbatimText(": "), sjisText(messages::kWatchNotNotified)});
}

// Watches `folder` at `path`, relative to the current folder.
void Watch::startWatching(WatchedFolder& folder, const std::string& path, WatchRefusal& refusal) {
  folder.id = watch_.add(path, refusal);
}

// Registers `folder` (already watched or refused), a new one or, by its identity, one
// known under another name; returns its number.
std::size_t Watch::add(WatchedFolder&& folder, WatchRefusal refusal) {
  if (const std::size_t known = folders_.numberByKey(folder.key); known != kNoFolder) {
    if (folder.id != kNoWatch && folder.id != folders_[known].id) watch_.remove(folder.id);
    return known;
  }
  const std::size_t number = folders_.add(std::move(folder));
  if (refusal == WatchRefusal::NoneLeft || refusal == WatchRefusal::NoChanges) sayNotNotified(number);
  return number;
}

// A folder that a run over a tree found below a path: it is the folder `name` of the
// one whose path its own path continues, and goes where that one goes.
void Watch::placeBelowItsFolder(WatchedFolder& folder) const {
  const std::string& path = folder.shown;
  for (std::size_t at = path.size(); at-- > 0;) {
    if (path[at] != '/' && path[at] != '\\') continue;
    const auto parent = byShown_.find(path.substr(0, at));
    if (parent == byShown_.end() || joinPath(parent->first, path.substr(at + 1)) != path) continue;
    folder.parent = parent->second;
    folder.name = path.substr(at + 1);
    folder.shown.clear();
    return;
  }
}

// A folder of the plan already watched, by another path or piece of it: it takes on
// what this one asks for too.
void Watch::mergeGiven(WatchedFolder& existing, const Work& work, bool given) const {
  if (work.kind == Work::Kind::Files) {
    if (!existing.only.empty()) {
      for (std::size_t i = 0; i < work.names.size(); ++i) existing.only[work.names[i]] = work.shownNames[i];
    }
    return;
  }
  existing.only.clear();
  existing.tree = existing.tree || options_.recursive;
  existing.given = existing.given || given;
  for (const DirectoryEntry& entry : work.listing.entries) existing.listedByThePlan.insert(entry.name);
}

void Watch::addGiven(const Work& work, bool given) {
  if (work.kind != Work::Kind::Folder && work.kind != Work::Kind::Files) return;
  if (const std::size_t known = folders_.numberByKey(work.folderKey); known != kNoFolder) {
    mergeGiven(folders_[known], work, given);
    return;
  }
  WatchedFolder folder;
  folder.shown = work.path;
  folder.key = work.folderKey;
  if (work.kind == Work::Kind::Folder && !given) placeBelowItsFolder(folder);
  folder.given = given || work.kind == Work::Kind::Files;
  folder.tree = work.kind == Work::Kind::Folder && options_.recursive;
  for (std::size_t i = 0; i < work.names.size(); ++i) folder.only[work.names[i]] = work.shownNames[i];
  for (const DirectoryEntry& entry : work.listing.entries) folder.listedByThePlan.insert(entry.name);
  WatchRefusal refusal = WatchRefusal::Failed;
  if (enterStartFor(work.access, start_)) startWatching(folder, work.access, refusal);
  if (refusal == WatchRefusal::Failed) {
    // Gone since the plan looked at it.
    platform_.writeErr({verbatimText(work.path), verbatimText(": "), sjisText(messages::kWatchFolderGone)});
    if (folder.given) ++failures_;
    return;
  }
  byShown_[work.path] = add(std::move(folder), refusal);
}

void Watch::takeStillWritten(const Work& work, const std::vector<std::string>& stillWritten) {
  const std::size_t number = folders_.numberByKey(work.folderKey);
  if (number == kNoFolder) return;
  const auto now = Clock::now();
  for (const std::string& name : stillWritten) {
    if (watch_.tellsCloses()) {
      schedule_.writing({number, name}, now);
    } else {
      written_.emplace_back(number, name);
    }
  }
}

// The folder `name` made in (or moved into) `parent`, and every folder below it.
void Watch::addTree(std::size_t parent, const std::string& name) {
  std::vector<std::pair<std::size_t, std::string>> toAdd{{parent, name}};
  while (!toAdd.empty()) {
    const auto [in, folderName] = std::move(toAdd.back());
    toAdd.pop_back();
    bool isNew = false;
    const std::size_t added = addBelow(in, folderName, isNew);
    // Its pictures as -u finds them (for one renamed, those saved as it moved), then
    // the folders in it, as -r finds them.
    if (added == kNoFolder || !folders_.enter(added)) continue;
    convert(added, picturesToLookAt(added, false), false);
    if (!folders_.enter(added)) continue;
    bool complete = true;
    FoundFolder below = foldersToEnter(complete);
    for (auto link = below.links.rbegin(); isNew && link != below.links.rend(); ++link) {
      platform_.writeErr({verbatimText(joinPath(folders_.shownOf(added), *link)), verbatimText(": "),
                          sjisText(messages::cause::kLinkNotFollowed)});
    }
    // Last first on the stack, so that they are taken in their order.
    for (auto sub = below.entered.rbegin(); sub != below.entered.rend(); ++sub) {
      toAdd.emplace_back(added, std::move(*sub));
    }
  }
}

// Watches the folder `name` of `parent`; returns its number, `isNew` false for one
// known that was renamed (or moved within the tree) to it; kNoFolder when it is gone.
std::size_t Watch::addBelow(std::size_t parent, const std::string& name, bool& isNew) {
  if (!folders_.enter(parent)) return kNoFolder;
  WatchedFolder folder;
  folder.parent = parent;
  folder.name = name;
  folder.tree = true;
  WatchRefusal refusal = WatchRefusal::Failed;
  startWatching(folder, name, refusal);
  if (refusal == WatchRefusal::Failed) return kNoFolder;
  folder.key = pathIdentity(name);
  if (folder.key.empty()) {
    if (folder.id != kNoWatch) watch_.remove(folder.id);
    return kNoFolder;
  }
  if (const std::size_t known = folders_.numberByKey(folder.key); known != kNoFolder) {
    // Renamed within the tree: the same folder under its new name, watched from now on
    // by its new watch (not every system's watch follows a folder that is renamed).
    WatchedFolder& existing = folders_[known];
    if (existing.parent != kNoFolder) {
      existing.parent = parent;
      existing.name = name;
    }
    if (folder.id != kNoWatch) folders_.rewatch(known, folder.id);
    return known;
  }
  isNew = true;
  return add(std::move(folder), refusal);
}

void Watch::takeFileChange(const FolderChange& change, std::size_t folder) {
  const WatchSchedule::File file{folder, change.name};
  const auto now = Clock::now();
  switch (change.kind) {
    case FolderChange::Kind::Saved: schedule_.saved(file, now); break;
    case FolderChange::Kind::Writing: schedule_.writing(file, now); break;
    case FolderChange::Kind::Removed:
      schedule_.removed(file);
      if (options_.prune) pruneDue_.insert(folder);
      break;
    default: break;
  }
}

// The watched folders `name` of `parent`, added to `folders`.
void Watch::addFoldersNamed(std::size_t parent, const std::string& name,
                            std::vector<std::size_t>& folders) const {
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (!folders_[i].gone && folders_[i].parent == parent && folders_[i].name == name) folders.push_back(i);
  }
}

void Watch::take(const std::vector<FolderChange>& changes) {
  std::vector<std::size_t> gone;
  std::vector<std::size_t> changed;
  std::vector<std::pair<std::size_t, std::string>> added;
  const std::string outKey = outputNameKey(kOutFolder);
  for (const FolderChange& change : changes) {
    if (change.kind == FolderChange::Kind::Overflow) {
      rescanAll_ = true;
      continue;
    }
    const std::size_t folder = folders_.numberOf(change.folder);
    if (folder == kNoFolder) continue;
    if (std::find(changed.begin(), changed.end(), folder) == changed.end()) changed.push_back(folder);
    switch (change.kind) {
      case FolderChange::Kind::FolderGone: gone.push_back(folder); break;
      case FolderChange::Kind::FolderAdded:
        // Outputs go to "out": what happens there is the tool's own doing.
        if (folders_[folder].tree && change.name[0] != '.' && outputNameKey(change.name) != outKey) {
          added.emplace_back(folder, change.name);
        }
        break;
      case FolderChange::Kind::Removed:
        // A folder below moved or removed: it is looked at below, like one gone itself.
        addFoldersNamed(folder, change.name, gone);
        [[fallthrough]];
      default:
        if (folders_.wanted(folder, change.name)) takeFileChange(change, folder);
        break;
    }
  }
  // Folders made first: a folder renamed within the tree is then still there.
  for (const auto& [folder, name] : added) addTree(folder, name);
  // A folder emptied may be on its way out: removed, it says so by no change of its own.
  std::copy_if(changed.begin(), changed.end(), std::back_inserter(gone), [&](std::size_t folder) {
    return !folders_[folder].gone && folders_[folder].id != kNoWatch && watch_.removed(folders_[folder].id);
  });
  dropGone(gone);
}

// Drops, with one line each, the folders among `candidates` that are gone, and with
// them, saying nothing more, every folder below them.
void Watch::dropGone(const std::vector<std::size_t>& candidates) {
  std::vector<std::size_t> gone;
  for (const std::size_t folder : candidates) {
    if (!folders_[folder].gone && std::find(gone.begin(), gone.end(), folder) == gone.end() &&
        !folders_.stillThere(folder)) {
      gone.push_back(folder);
    }
  }
  // A folder whose own folder is on its way out too (a tree being removed from the
  // bottom up) goes with it, saying nothing of its own.
  for (std::size_t i = 0; i < gone.size(); ++i) {
    const std::size_t parent = folders_[gone[i]].parent;
    if (parent != kNoFolder && !folders_[parent].gone &&
        std::find(gone.begin(), gone.end(), parent) == gone.end() && !folders_.stillThere(parent)) {
      gone.push_back(parent);
    }
  }
  const auto now = Clock::now();
  for (const std::size_t folder : gone) {
    const bool underAnother = std::any_of(gone.begin(), gone.end(),
                                          [&](std::size_t other) { return folders_.below(folder, other); });
    if (!underAnother) goneToTell_.emplace_back(folder, now);
  }
  for (const std::size_t folder : gone) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (i == folder || folders_.below(i, folder)) {
        folders_.drop(i);
        schedule_.forget(i);
      }
    }
  }
}

// Says which folders went away, once a tree being removed from the bottom up has had
// time to go: a folder whose own folder has gone meanwhile goes with it, saying nothing
// of its own.
void Watch::tellGone(Clock::time_point now) {
  std::vector<std::size_t> told;
  for (auto entry = goneToTell_.begin(); entry != goneToTell_.end();) {
    if (now - entry->second < kGoneToldAfter) {
      ++entry;
      continue;
    }
    told.push_back(entry->first);
    entry = goneToTell_.erase(entry);
  }
  for (const std::size_t folder : told) {
    std::size_t above = folders_[folder].parent;
    while (above != kNoFolder && !folders_[above].gone && folders_.stillThere(above))
      above = folders_[above].parent;
    if (above != kNoFolder) {
      if (!folders_[above].gone) dropGone({above});
      continue;
    }
    eraseStatus();
    platform_.writeErr(
        {verbatimText(folders_.shownOf(folder)), verbatimText(": "), sjisText(messages::kWatchFolderGone)});
    if (folders_[folder].given) ++failures_;
  }
}

void Watch::convertDue() {
  std::vector<WatchSchedule::File> due = schedule_.takeDue(Clock::now());
  // One batch for each run of files of one folder, in the order of their saves.
  for (std::size_t first = 0; first < due.size();) {
    std::size_t last = first;
    std::vector<std::string> names;
    while (last < due.size() && due[last].first == due[first].first) names.push_back(due[last++].second);
    convert(due[first].first, names, pruneDue_.erase(due[first].first) != 0);
    first = last;
  }
  for (auto prune = pruneDue_.begin(); prune != pruneDue_.end(); prune = pruneDue_.erase(prune)) {
    convert(*prune, {}, true);
  }
}

// Converts the files `names` of `folder` as -u does; with `prune`, outputs whose sources
// are gone are removed too.
void Watch::convert(std::size_t folder, const std::vector<std::string>& names, bool prune) {
  if (!folders_.enter(folder)) return;  // gone: what says so is on its way
  std::vector<FileToConvert> files;
  for (const std::string& name : names) {
    // Gone since, or never a file: nothing to convert and nothing to say.
    if (folders_.wanted(folder, name) && stampOf(name).present)
      files.push_back({name, folders_.shownFileOf(folder, name)});
  }
  if (files.empty() && !prune) return;
  eraseStatus();
  std::vector<HeldFailure> held;
  std::vector<std::string> stillWritten;
  BatchRules rules;
  rules.naming = FailureNaming::Every;
  rules.state = StateUse::Update;
  rules.outShown = joinPath(folders_.shownOf(folder), kOutFolder);
  rules.prune = prune;
  rules.dryRun = options_.dryRun;
  rules.heldFailures = &held;
  rules.stillWritten = &stillWritten;
  {
    ProgressLine progress(platform_, files.size());
    // A new batch: a save of a.png after that of a.PNG writes the a.bmp.
    OutputNamesWritten written;
    BatchReport report(progress, parallelism_, written, rules);
    report.convertAll(files);
    report.tellAll();
    failures_ += report.failures();
    convertedNow_ += report.converted();
  }
  const auto now = Clock::now();
  for (HeldFailure& failure : held) {
    failedAs_[{folder, failure.name}] = stampOf(failure.name);
    schedule_.failed({folder, failure.name}, std::move(failure.said), now);
  }
  for (std::string& name : stillWritten) {
    if (watch_.tellsCloses()) {
      schedule_.writing({folder, name}, now);
    } else {
      written_.emplace_back(folder, std::move(name));
    }
  }
}

void Watch::tellFailuresDue(Clock::time_point now) {
  for (WatchSchedule::Failure& failure : schedule_.takeFailuresDue(now)) {
    eraseStatus();
    failure.said.replay(platform_);
    ++failures_;
  }
}

// Looks at every picture of `folder` as -u does (and, over a tree, for folders the
// watch has not been told of), less those that failed as they are now; the `first`
// time, after the run, only at those the run's plan did not list.
void Watch::scan(std::size_t folder, bool first) {
  if (!folders_.enter(folder)) {
    dropGone({folder});
    return;
  }
  const std::vector<std::string> names = picturesToLookAt(folder, first);
  if (folders_[folder].tree) {
    bool complete = true;
    for (const std::string& sub : foldersToEnter(complete).entered) {
      const std::string key = pathIdentity(sub);
      if (!key.empty() && folders_.numberByKey(key) == kNoFolder) addTree(folder, sub);
    }
  }
  convert(folder, names, false);
}

// The pictures of `folder`, the current folder, less those that failed as they are
// now; the `first` time, after the run, only those the run's plan did not list.
std::vector<std::string> Watch::picturesToLookAt(std::size_t folder, bool first) {
  const PngListing listing = listPngEntries();
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : listing.entries) {
    if (entry.isFolder) continue;
    if (first && folders_[folder].listedByThePlan.count(entry.name) != 0) continue;
    const auto failed = failedAs_.find({folder, entry.name});
    if (failed != failedAs_.end() && sameSource(failed->second, stampOf(entry.name))) continue;
    names.push_back(entry.name);
  }
  return names;
}

void Watch::scanWhenDue() {
  const auto now = Clock::now();
  if (rescanAll_) {
    rescanAll_ = false;
    if (!overflowSaid_) {
      overflowSaid_ = true;
      eraseStatus();
      platform_.writeErr({sjisText(messages::kWatchOverflow)});
    }
    for (std::size_t folder = 0; folder < folders_.size(); ++folder) {
      if (!folders_[folder].gone) scan(folder);
    }
    nextScan_ = now + kScanEvery;
    return;
  }
  if (now < nextScan_) return;
  nextScan_ = now + kScanEvery;
  std::vector<std::size_t> removed;
  for (std::size_t folder = 0; folder < folders_.size(); ++folder) {
    const WatchedFolder& watched = folders_[folder];
    if (watched.gone) continue;
    if (watched.id == kNoWatch) {
      scan(folder);
    } else if (watched.parent == kNoFolder && !folders_.stillThere(folder)) {
      // No folder above it is watched to tell of its removal, and an empty one removed
      // may tell nothing itself.
      removed.push_back(folder);
    }
  }
  dropGone(removed);
}

// Where no close is told, a file still open for writing is looked at again now and then.
void Watch::lookAgainAtWritten() {
  const auto now = Clock::now();
  if (written_.empty() || now - writtenLookedAt_ < kWrittenLookedAtEvery) return;
  writtenLookedAt_ = now;
  std::vector<WatchSchedule::File> files;
  files.swap(written_);
  for (const WatchSchedule::File& file : files) schedule_.saved(file, now);
}

Clock::time_point Watch::nextWake() const {
  Clock::time_point wake = std::min(schedule_.nextDue(), schedule_.nextFailureDue());
  // Folders without a watch are looked at, and those at the top looked for.
  wake = std::min(wake, nextScan_);
  if (!written_.empty()) wake = std::min(wake, writtenLookedAt_ + kWrittenLookedAtEvery);
  for (const auto& [folder, since] : goneToTell_) wake = std::min(wake, since + kGoneToldAfter);
  return wake;
}

void Watch::eraseStatus() {
  if (!statusShown_) return;
  platform_.eraseStatusLine();
  statusShown_ = false;
}

// On a terminal: when the last batch was converted and how many it had, and that the
// tool is watching.
void Watch::showStatus(std::size_t converted) {
  if (!platform_.showsStatusLine()) return;
  if (converted == 0) {
    platform_.drawStatusLine({sjisText(messages::kWatching)});
  } else {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char clock[16];
    const std::size_t length = std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const std::string count = std::to_string(converted);
    platform_.drawStatusLine({verbatimText(std::string_view(clock, length)),
                              sjisText(messages::kWatchConvertedBefore), sjisText(count),
                              sjisText(messages::kWatchConvertedAfter), sjisText(messages::kWatching)});
  }
  statusShown_ = true;
}

std::size_t Watch::run() {
  // Saved between the plan's listing and the watch: new names only, since the run has
  // converted (or failed) the others, and every later save is on its way as a change.
  for (std::size_t folder = 0; folder < folders_.size(); ++folder) {
    if (folders_[folder].gone) continue;
    if (folders_[folder].only.empty()) scan(folder, true);
    folders_[folder].listedByThePlan = {};
  }
  nextScan_ = Clock::now() + kScanEvery;
  showStatus(0);
  while (!stopRequested() && folders_.watched() > 0) {
    const Clock::time_point wake = nextWake();
    auto timeout = std::chrono::milliseconds(-1);
    if (wake != Clock::time_point::max()) {
      timeout = std::max(std::chrono::milliseconds(0),
                         std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()));
    }
    take(watch_.wait(timeout));
    if (stopRequested()) break;
    convertedNow_ = 0;
    convertDue();
    tellFailuresDue(Clock::now());
    tellGone(Clock::now());
    scanWhenDue();
    lookAgainAtWritten();
    if (convertedNow_ > 0) showStatus(convertedNow_);
  }
  // What failed is told now: no later save will come for it.
  tellFailuresDue(Clock::time_point::max());
  tellGone(Clock::time_point::max());
  eraseStatus();
  return failures_;
}

PathWatch::PathWatch(Platform& platform, FolderWatch& watch, const StartingFolder& start,
                     const Parallelism& parallelism, const PathRunOptions& options)
    : watch_(std::make_unique<Watch>(platform, watch, start, parallelism, options)) {}

PathWatch::~PathWatch() = default;

void PathWatch::begin(const std::vector<Work>& works, const std::vector<std::string>& paths) {
  const std::unordered_set<std::string> given(paths.begin(), paths.end());
  for (const Work& work : works) watch_->addGiven(work, given.count(work.path) != 0);
  works_ = &works;
}

std::size_t PathWatch::run(const std::vector<std::vector<std::string>>& stillWritten) {
  for (std::size_t i = 0; i < works_->size(); ++i) watch_->takeStillWritten((*works_)[i], stillWritten[i]);
  return watch_->run();
}

}  // namespace maskpair
