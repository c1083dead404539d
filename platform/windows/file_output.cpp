#include "platform/windows/file_output.h"

#include <windows.h>

#include <cstdio>

#include "platform/windows/console_interruptions.h"
#include "platform/windows/deleted_until_complete.h"

namespace maskpair {
namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;  // WriteFile counts in 32 bits
constexpr std::size_t kPathBytes = 1024;

// Replacing by a move would also replace a file the user made read-only, which a
// plain overwrite refuses; keep that refusal.
bool existingTargetRefuses(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // nothing there yet
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

HANDLE createTemporary(const char* folderPrefix, char (&tempPath)[kPathBytes]) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const int length = std::snprintf(tempPath, sizeof tempPath, "%s.maskpair-%lu-%u.tmp", folderPrefix,
                                     static_cast<unsigned long>(::GetCurrentProcessId()), counter++);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof tempPath) return INVALID_HANDLE_VALUE;
    // Shared with nobody while it is written, hidden, and open for deletion.
    HANDLE file = ::CreateFileA(tempPath, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, std::initializer_list<ByteSpan> parts) {
  for (const ByteSpan& part : parts) {
    std::size_t done = 0;
    while (done < part.size) {
      const std::size_t chunk = part.size - done < kLargestWrite ? part.size - done : kLargestWrite;
      DWORD written = 0;
      if (::WriteFile(file, part.data + done, static_cast<DWORD>(chunk), &written, nullptr) == 0 ||
          written == 0) {
        return false;
      }
      done += written;
    }
  }
  return true;
}

}  // namespace

FileWriteOutcome writeFileReplacing(const char* folderPrefix, const char* name,
                                    std::initializer_list<ByteSpan> parts) noexcept {
  char target[kPathBytes];
  const int length = std::snprintf(target, sizeof target, "%s%s", folderPrefix, name);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return FileWriteOutcome::CannotCreate;
  if (existingTargetRefuses(target)) return FileWriteOutcome::CannotCreate;

  char tempPath[kPathBytes];
  HANDLE file = INVALID_HANDLE_VALUE;
  bool marked = false;
  {
    // An interruption ends the process at any moment but between these steps, and
    // while the file is marked the system deletes it with the process's handles.
    const InterruptionsHeldOff held;
    file = createTemporary(folderPrefix, tempPath);
    if (file == INVALID_HANDLE_VALUE) return FileWriteOutcome::CannotCreate;
    marked = markDeletedUntilComplete(file);
  }

  bool whole = writeAll(file, parts);
  // On the disk before it takes the older file's name, so that a crash leaves the
  // older file or the newer one whole, never a name over blocks not yet written.
  whole = whole && ::FlushFileBuffers(file) != 0;
  const InterruptionsHeldOff held;  // from the end of the mark until the file has its name
  whole = whole && markComplete(file, marked);
  whole = ::CloseHandle(file) != 0 && whole;
  // ReplaceFileA would keep more of the older file's metadata, but it is not to be
  // relied on everywhere (wine fails it); a move over the older file is.
  if (whole && ::MoveFileExA(tempPath, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return FileWriteOutcome::Written;
  }
  ::DeleteFileA(tempPath);
  return FileWriteOutcome::WriteFailed;
}

}  // namespace maskpair
