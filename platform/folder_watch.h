#pragma once
// Being told when the files of folders change: saved, moved in, removed, and when a
// folder itself goes away. Linux asks inotify, Windows ReadDirectoryChangesW; tests
// may stand in for either behind FolderWatch.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace maskpair {

// One folder being watched, as the watch that added it names it.
using WatchId = int;
inline constexpr WatchId kNoWatch = -1;

struct FolderChange {
  enum class Kind {
    Saved,        // `name` was closed after writing, or moved or renamed in (Windows: written to)
    Writing,      // `name` was made or written to, and is not closed yet
    Removed,      // `name` (a file or a folder) was removed or moved away
    FolderAdded,  // the folder `name` was made in it or moved in
    FolderGone,   // the watched folder itself was removed or moved away
    Overflow,     // changes were lost: the folder (every folder, with kNoWatch) is to be looked at again
  };
  Kind kind;
  WatchId folder;
  std::string name;  // bare name in the folder; empty for FolderGone and Overflow
};

// Why a folder could not be watched.
enum class WatchRefusal {
  None,
  NoneLeft,   // the system gives no more watches (inotify's max_user_watches, the files the process may open)
  NoChanges,  // its file system tells no changes (network and user-space file systems)
  Failed,     // it cannot be opened as a folder
};

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;

  // Starts watching the folder `path`, relative to the current folder; kNoWatch with
  // `refusal` saying why when it cannot be.
  virtual WatchId add(const std::string& path, WatchRefusal& refusal) = 0;
  // Stops watching it.
  virtual void remove(WatchId folder) = 0;
  // Makes the watched folder itself the current one, wherever it has been moved since
  // and whatever took its old path.
  virtual bool enter(WatchId folder) = 0;
  // Whether the watched folder has been removed, which its watch may not tell while it
  // holds the folder open (Linux).
  virtual bool removed(WatchId folder) = 0;
  // Whether a Saved change always follows the last write of a file (Linux: its close).
  // Where not, a file still open for writing is to be looked at again later.
  virtual bool tellsCloses() const = 0;
  // Waits until changes come, `timeout` has passed (forever when negative) or a stop is
  // asked for (stopRequested), and returns the changes, in the order they came.
  virtual std::vector<FolderChange> wait(std::chrono::milliseconds timeout) = 0;
};

// The system's watch; it keeps at most `maxFolders` folders open at once.
std::unique_ptr<FolderWatch> makeFolderWatch(std::size_t maxFolders);

// Whether some process still has the file `name`, in the current folder, open for
// writing; false where that cannot be told.
bool heldOpenForWriting(const std::string& name);

// From now on the first interrupt (Ctrl+C, SIGTERM, SIGHUP, or closing the console
// on Windows) asks the program to stop instead of ending it, and wakes a waiting
// FolderWatch; a second one ends it as before, its temporary files removed.
void stopGentlyOnInterrupts();
// Whether an interrupt has asked the program to stop.
bool stopRequested();
// The program has stopped as asked: a console being closed may let it end now.
void stoppedAsAsked();

}  // namespace maskpair
