// The watch on Windows: a handle per folder, each with ReadDirectoryChangesW always
// pending on one completion port, which an interrupt's stop also wakes. The handle is
// what names are resolved through, so a folder moved while its changes were on their
// way is still the one they happened in. No close of a file is told: a file still
// open for writing is looked at again later (tellsCloses).

#include "platform/folder_watch.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/command_line.h"
#include "platform/current_folder.h"
#include "platform/windows/console_interruptions.h"
#include "platform/windows/long_path.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {
namespace {

constexpr DWORD kWatchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                  FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                                  FILE_NOTIFY_CHANGE_CREATION;
// What changes are gathered in between reads; beyond it the system says it lost some.
constexpr DWORD kChangesBytes = 64 * 1024;

class DirectoryChangesWatch final : public FolderWatch {
 public:
  explicit DirectoryChangesWatch(std::size_t maxFolders)
      : port_(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)), maxFolders_(maxFolders) {
    if (port_ != nullptr) wakeOnStop(port_);
  }

  ~DirectoryChangesWatch() override {
    if (port_ == nullptr) return;
    wakeOnStop(nullptr);
    std::vector<WatchId> ids;
    for (const auto& [id, folder] : folders_) ids.push_back(id);
    for (const WatchId id : ids) remove(id);
    // A cancelled read still completes, into the buffer it was given: each is waited
    // for before its buffer goes.
    while (!closing_.empty()) {
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* overlapped = nullptr;
      const BOOL got = ::GetQueuedCompletionStatus(port_, &bytes, &key, &overlapped, 5000);
      if (got == 0 && overlapped == nullptr) break;  // nothing came: the buffers are kept to the end
      finishClosing(overlapped);
    }
    if (closing_.empty()) ::CloseHandle(port_);
  }

  WatchId add(const std::string& path, WatchRefusal& refusal) override {
    refusal = WatchRefusal::None;
    if (port_ == nullptr || folders_.size() >= maxFolders_) {
      refusal = WatchRefusal::NoneLeft;
      return kNoWatch;
    }
    const std::wstring full =
        isAbsolutePath(path) ? longPathForm(utf16FromUtf8(path)) : pathInCurrentFolder(path);
    auto folder = std::make_unique<Folder>();
    folder->handle = ::CreateFileW(full.c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder->handle == INVALID_HANDLE_VALUE) {
      refusal = WatchRefusal::Failed;
      return kNoWatch;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(folder->handle, &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::CloseHandle(folder->handle);
      refusal = WatchRefusal::Failed;
      return kNoWatch;
    }
    const WatchId id = next_++;
    if (::CreateIoCompletionPort(folder->handle, port_, static_cast<ULONG_PTR>(id), 0) == nullptr) {
      ::CloseHandle(folder->handle);
      refusal = WatchRefusal::NoneLeft;
      return kNoWatch;
    }
    folder->path = full;
    if (!read(*folder)) {
      // A file system that tells no changes.
      ::CloseHandle(folder->handle);
      refusal = WatchRefusal::NoChanges;
      return kNoWatch;
    }
    folders_.emplace(id, std::move(folder));
    return id;
  }

  void remove(WatchId id) override {
    const auto found = folders_.find(id);
    if (found == folders_.end()) return;
    std::unique_ptr<Folder> folder = std::move(found->second);
    folders_.erase(found);
    ::CancelIoEx(folder->handle, &folder->overlapped);
    ::CloseHandle(folder->handle);
    folder->handle = INVALID_HANDLE_VALUE;
    if (folder->reading) closing_.push_back(std::move(folder));
  }

  bool enter(WatchId id) override {
    const auto found = folders_.find(id);
    if (found == folders_.end()) return false;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetFinalPathNameByHandleW(
          found->second->handle, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
      if (length == 0) return false;
      if (length < final.size()) {
        final.resize(length);
        break;
      }
      final.resize(length + 1);
    }
    return enterFolder(utf8FromUtf16(final));
  }

  bool removed(WatchId id) override {
    const auto found = folders_.find(id);
    if (found == folders_.end()) return true;
    FILE_STANDARD_INFO information{};
    return ::GetFileInformationByHandleEx(found->second->handle, FileStandardInfo, &information,
                                          sizeof information) != 0 &&
           information.DeletePending != 0;
  }

  bool tellsCloses() const override { return false; }

  std::vector<FolderChange> wait(std::chrono::milliseconds timeout) override {
    std::vector<FolderChange> changes;
    if (port_ == nullptr || stopRequested()) return changes;
    DWORD patience =
        timeout.count() < 0 ? INFINITE : static_cast<DWORD>(std::min<long long>(timeout.count(), 0x7FFFFFFF));
    // What has come already is taken with the first, without waiting again.
    for (;;) {
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* overlapped = nullptr;
      const BOOL got = ::GetQueuedCompletionStatus(port_, &bytes, &key, &overlapped, patience);
      if (overlapped == nullptr) break;  // timed out, or the stop's wake
      patience = 0;
      if (finishClosing(overlapped)) continue;
      const auto found = folders_.find(static_cast<WatchId>(key));
      if (found == folders_.end()) continue;
      Folder& folder = *found->second;
      folder.reading = false;
      const WatchId id = found->first;
      if (got == 0) {
        // The folder is gone (removed, or its volume) or the read was refused.
        changes.push_back({FolderChange::Kind::FolderGone, id, {}});
        continue;
      }
      if (bytes == 0) {
        changes.push_back({FolderChange::Kind::Overflow, id, {}});
      } else {
        translate(folder, id, bytes, changes);
      }
      if (!read(folder)) changes.push_back({FolderChange::Kind::FolderGone, id, {}});
    }
    return changes;
  }

 private:
  struct Folder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool reading = false;
    std::wstring path;  // as it was opened, for telling its files from its folders
    alignas(DWORD) unsigned char changes[kChangesBytes];
  };

  static bool read(Folder& folder) {
    folder.overlapped = OVERLAPPED{};
    folder.reading = ::ReadDirectoryChangesW(folder.handle, folder.changes, kChangesBytes, FALSE,
                                             kWatchedChanges, nullptr, &folder.overlapped, nullptr) != 0;
    return folder.reading;
  }

  // Whether `overlapped` was the last read of a folder no longer watched, now let go.
  bool finishClosing(OVERLAPPED* overlapped) {
    const auto found = std::find_if(
        closing_.begin(), closing_.end(),
        [&](const std::unique_ptr<Folder>& folder) { return &folder->overlapped == overlapped; });
    if (found == closing_.end()) return false;
    closing_.erase(found);
    return true;
  }

  static void translate(const Folder& folder, WatchId id, DWORD bytes, std::vector<FolderChange>& changes) {
    for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
      FILE_NOTIFY_INFORMATION information{};
      std::memcpy(&information, folder.changes + at, sizeof information);
      const auto* name =
          reinterpret_cast<const wchar_t*>(folder.changes + at + offsetof(FILE_NOTIFY_INFORMATION, FileName));
      const std::wstring wide(name, information.FileNameLength / sizeof(wchar_t));
      changes.push_back({kindOf(folder, information.Action, wide), id, utf8FromUtf16(wide)});
      if (information.NextEntryOffset == 0) break;
      at += information.NextEntryOffset;
    }
  }

  static FolderChange::Kind kindOf(const Folder& folder, DWORD action, const std::wstring& name) {
    using Kind = FolderChange::Kind;
    if (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME) return Kind::Removed;
    const DWORD attributes = ::GetFileAttributesW((folder.path + L"\\" + name).c_str());
    const bool isFolder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder) return action == FILE_ACTION_MODIFIED ? Kind::Writing : Kind::FolderAdded;
    return Kind::Saved;
  }

  HANDLE port_;
  const std::size_t maxFolders_;
  std::unordered_map<WatchId, std::unique_ptr<Folder>> folders_;
  std::vector<std::unique_ptr<Folder>> closing_;
  WatchId next_ = 0;
};

}  // namespace

std::unique_ptr<FolderWatch> makeFolderWatch(std::size_t maxFolders) {
  return std::make_unique<DirectoryChangesWatch>(maxFolders);
}

// Refused a share of reading alone, an open fails while anyone has the file open for
// writing.
bool heldOpenForWriting(const std::string& name) {
  const std::wstring path = pathInCurrentFolder(name);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(file);
  return false;
}

}  // namespace maskpair
