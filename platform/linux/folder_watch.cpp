// The watch on Linux: one inotify instance, a watch and a descriptor per folder. The
// descriptor is what names are resolved through, so a folder moved while its changes
// were on their way is still the one they happened in.

#include "platform/folder_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/linux/file_system_changes.h"
#include "platform/linux/interrupt_cleanup.h"
#include "platform/linux/unique_fd.h"

namespace maskpair {
namespace {

constexpr std::uint32_t kWatchedChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE |
                                          IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                          IN_EXCL_UNLINK;

FolderChange::Kind kindOf(std::uint32_t mask) {
  using Kind = FolderChange::Kind;
  if ((mask & IN_ISDIR) != 0) {
    return (mask & (IN_CREATE | IN_MOVED_TO)) != 0 ? Kind::FolderAdded : Kind::Removed;
  }
  if ((mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) return Kind::Saved;
  if ((mask & (IN_CREATE | IN_MODIFY)) != 0) return Kind::Writing;
  return Kind::Removed;
}

class InotifyWatch final : public FolderWatch {
 public:
  explicit InotifyWatch(std::size_t maxFolders)
      : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), maxFolders_(maxFolders) {}

  WatchId add(const std::string& path, WatchRefusal& refusal) override {
    refusal = WatchRefusal::None;
    if (!inotify_ || folders_.size() >= maxFolders_) {
      refusal = WatchRefusal::NoneLeft;
      return kNoWatch;
    }
    UniqueFd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
      refusal = errno == EMFILE || errno == ENFILE ? WatchRefusal::NoneLeft : WatchRefusal::Failed;
      return kNoWatch;
    }
    struct statfs system {};
    if (::fstatfs(folder.get(), &system) == 0 && !fileSystemTellsChanges(system.f_type)) {
      refusal = WatchRefusal::NoChanges;
      return kNoWatch;
    }
    const int wd = addWatch(folder.get(), path);
    if (wd < 0) {
      refusal = errno == ENOSPC || errno == ENOMEM ? WatchRefusal::NoneLeft : WatchRefusal::Failed;
      return kNoWatch;
    }
    // The same folder again, by another way: it has one watch.
    if (const auto known = byWd_.find(wd); known != byWd_.end()) return known->second;
    const WatchId id = next_++;
    folders_.emplace(id, Folder{wd, std::move(folder)});
    byWd_.emplace(wd, id);
    return id;
  }

  void remove(WatchId id) override {
    const auto found = folders_.find(id);
    if (found == folders_.end()) return;
    if (found->second.wd >= 0) {
      ::inotify_rm_watch(inotify_.get(), found->second.wd);
      byWd_.erase(found->second.wd);
    }
    folders_.erase(found);
  }

  bool enter(WatchId id) override {
    const auto found = folders_.find(id);
    return found != folders_.end() && ::fchdir(found->second.fd.get()) == 0;
  }

  // Held open, a removed folder tells no IN_DELETE_SELF; it has no links left.
  bool removed(WatchId id) override {
    const auto found = folders_.find(id);
    struct stat status {};
    return found == folders_.end() || ::fstat(found->second.fd.get(), &status) != 0 || status.st_nlink == 0;
  }

  bool tellsCloses() const override { return true; }

  std::vector<FolderChange> wait(std::chrono::milliseconds timeout) override {
    std::vector<FolderChange> changes;
    pollfd waited[2] = {{inotify_.get(), POLLIN, 0}, {stopWakeFd(), POLLIN, 0}};
    const int wait =
        timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
    if (stopRequested() || ::poll(waited, 2, wait) <= 0) return changes;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: all read
      for (ssize_t at = 0; at < got;) {
        inotify_event event{};
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof event;
        at += static_cast<ssize_t>(sizeof event + event.len);
        translate(event, event.len > 0 ? std::string(name) : std::string(), changes);
      }
    }
    return changes;
  }

 private:
  struct Folder {
    int wd;  // -1 once the system has ended the watch
    UniqueFd fd;
  };

  // Watches the folder open as `fd`: by its descriptor where /proc tells it, so that
  // what is watched is what was opened; by its path where there is no /proc.
  int addWatch(int fd, const std::string& path) {
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
    const int wd = ::inotify_add_watch(inotify_.get(), byDescriptor.c_str(), kWatchedChanges);
    if (wd >= 0 || errno != ENOENT) return wd;
    return ::inotify_add_watch(inotify_.get(), path.c_str(), kWatchedChanges);
  }

  void translate(const inotify_event& event, std::string name, std::vector<FolderChange>& changes) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      changes.push_back({FolderChange::Kind::Overflow, kNoWatch, {}});
      return;
    }
    const auto known = byWd_.find(event.wd);
    if (known == byWd_.end()) return;
    const WatchId id = known->second;
    if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
      if ((event.mask & IN_IGNORED) != 0) {
        // The system has ended the watch (its folder is gone): its number may be reused.
        folders_.at(id).wd = -1;
        byWd_.erase(known);
      }
      changes.push_back({FolderChange::Kind::FolderGone, id, {}});
      return;
    }
    changes.push_back({kindOf(event.mask), id, std::move(name)});
  }

  UniqueFd inotify_;
  const std::size_t maxFolders_;
  std::unordered_map<WatchId, Folder> folders_;
  std::unordered_map<int, WatchId> byWd_;
  WatchId next_ = 0;
};

}  // namespace

std::unique_ptr<FolderWatch> makeFolderWatch(std::size_t maxFolders) {
  return std::make_unique<InotifyWatch>(maxFolders);
}

// A read lease is refused while any process has the file open for writing. One taken
// is let go at once; should a writer break it first, the system tells the lease's
// holder with SIGIO, which would end the program: a watch ignores it.
bool heldOpenForWriting(const std::string& name) {
  static const bool toldNothing = ::signal(SIGIO, SIG_IGN) != SIG_ERR;
  (void)toldNothing;
  const UniqueFd file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (::fcntl(file.get(), F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(file.get(), F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

}  // namespace maskpair
