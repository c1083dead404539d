#include "platform/output_folder.h"

#include <windows.h>

#include <mutex>
#include <new>
#include <string>

#include "platform/windows/file_output.h"
#include "platform/windows/long_path.h"
#include "platform/windows/stale_temporaries.h"

namespace maskpair {

struct OutputFolder::Place {
  std::wstring prefix;  // put before a file's name: the folder's full path and a backslash
};

OutputFolder::OutputFolder(const char* name, MissingFolder missing) : place_(std::make_unique<Place>()) {
  const std::wstring path = pathInCurrentFolder(name);
  if (missing == MissingFolder::Refuse && ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    outcome_ = OutputFolderOutcome::CannotCreate;
    return;
  }
  if (::CreateDirectoryW(path.c_str(), nullptr) == 0 && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    outcome_ = OutputFolderOutcome::CannotCreate;
    return;
  }
  // The name may as well belong to a file.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    outcome_ = OutputFolderOutcome::CannotEnter;
    return;
  }
  place_->prefix = path + L'\\';
  // What a run that is gone left behind is cleared away once per folder, before this
  // run writes there.
  static std::mutex clearing;  // pictures decoded side by side may open "out" at once
  const std::lock_guard<std::mutex> lock(clearing);
  static std::wstring cleared;
  if (place_->prefix != cleared) {
    removeStaleTemporaries(place_->prefix);
    try {
      cleared = place_->prefix;
    } catch (...) {
      cleared.clear();
    }
  }
}

OutputFolder::~OutputFolder() = default;

std::uint64_t OutputFolder::freeBytes() const noexcept {
  ULARGE_INTEGER available{};
  if (outcome_ != OutputFolderOutcome::Ready ||
      ::GetDiskFreeSpaceExW(place_->prefix.c_str(), &available, nullptr, nullptr) == 0) {
    return 0;
  }
  return available.QuadPart;
}

WrittenFile OutputFolder::writeFile(const char* name, std::initializer_list<ByteSpan> parts) const {
  // A folder that could not be had must never turn into the current one.
  if (outcome_ != OutputFolderOutcome::Ready) return WrittenFile(FileWriteOutcome::CannotCreate);
  WrittenFile::Holder written(new (std::nothrow) WrittenFile::Parts);
  if (!written) return WrittenFile(FileWriteOutcome::WriteFailed);
  const FileWriteOutcome outcome = writeTemporary(place_->prefix.c_str(), name, parts, written->temporary);
  if (outcome != FileWriteOutcome::Written) return WrittenFile(outcome);
  return WrittenFile(std::move(written));
}

// Windows writes each output whole, flushed and moved into place, so every bitmap is
// saved in one piece.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
std::unique_ptr<OutputStream> OutputFolder::startStream(const char* /*name*/) const {
  return nullptr;
}

}  // namespace maskpair
