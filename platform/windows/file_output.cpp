#include "platform/windows/file_output.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/windows/console_interruptions.h"
#include "platform/windows/deleted_until_complete.h"
#include "platform/windows/utf8_names.h"

namespace maskpair {
namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;  // WriteFile counts in 32 bits
// The attributes of an older file that its replacement keeps, as the system's own
// replacing of a file keeps them: a file the user hid stays hidden.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Replacing by a move would also replace a file the user made read-only, which a
// plain overwrite refuses; keep that refusal.
bool existingTargetRefuses(DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // nothing there yet
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

HANDLE createTemporary(const wchar_t* folderPrefix, std::wstring& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L".maskpair-%lu-%u.tmp",
                  static_cast<unsigned long>(::GetCurrentProcessId()), counter++);
    tempPath = std::wstring(folderPrefix) + name;
    // Shared with nobody while it is written, hidden, and open for deletion.
    HANDLE file = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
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

// A move over a file that another program has open at that moment (another run
// moving its own output over it, a viewer reading it) is refused for a sharing or
// access conflict, which passes: it is tried again for a while before it counts.
constexpr DWORD kMoveRetryMs = 2000;

bool moveIntoPlace(const std::wstring& from, const std::wstring& to) {
  DWORD waited = 0;
  for (DWORD pause = 1;; pause = pause < 64 ? pause * 2 : pause) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
      return true;
    const DWORD error = ::GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) ||
        waited >= kMoveRetryMs) {
      return false;
    }
    // A read-only older file refuses for good; it was looked at before the write, but
    // may have been made so since.
    const DWORD now = ::GetFileAttributesW(to.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_READONLY) != 0) return false;
    ::Sleep(pause);
    waited += pause;
  }
}

}  // namespace

WrittenTemporary::~WrittenTemporary() {
  if (file == INVALID_HANDLE_VALUE) return;
  // Abandoned before its name: a marked file goes with its handle.
  ::CloseHandle(file);
  ::DeleteFileW(tempPath.c_str());
}

FileWriteOutcome writeTemporary(const wchar_t* folderPrefix, const char* name,
                                std::initializer_list<ByteSpan> parts, WrittenTemporary& written) noexcept {
  try {
    written.target = folderPrefix + utf16FromUtf8(name);
  } catch (...) {
    return FileWriteOutcome::WriteFailed;
  }
  written.older = ::GetFileAttributesW(written.target.c_str());
  if (existingTargetRefuses(written.older)) return FileWriteOutcome::CannotCreate;
  {
    // An interruption ends the process at any moment but between these steps, and
    // while the file is marked the system deletes it with the process's handles.
    const InterruptionsHeldOff held;
    written.file = createTemporary(folderPrefix, written.tempPath);
    if (written.file == INVALID_HANDLE_VALUE) return FileWriteOutcome::CannotCreate;
    written.marked = markDeletedUntilComplete(written.file);
  }
  for (const ByteSpan& part : parts) written.bytes += part.size;
  if (!writeAll(written.file, parts)) {
    ::CloseHandle(std::exchange(written.file, INVALID_HANDLE_VALUE));
    ::DeleteFileW(written.tempPath.c_str());
    return FileWriteOutcome::WriteFailed;
  }
  return FileWriteOutcome::Written;
}

FileWriteOutcome nameTemporary(WrittenTemporary& written) noexcept {
  // On the disk before it takes the older file's name, so that a crash leaves the
  // older file or the newer one whole, never a name over blocks not yet written.
  bool whole = ::FlushFileBuffers(written.file) != 0;
  const InterruptionsHeldOff held;  // from the end of the mark until the file has its name
  // Given the attributes it keeps of the older file as it becomes the output.
  const DWORD kept = written.older == INVALID_FILE_ATTRIBUTES ? 0 : written.older & kKeptAttributes;
  whole = whole && markComplete(written.file, written.marked, kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
  whole = ::CloseHandle(std::exchange(written.file, INVALID_HANDLE_VALUE)) != 0 && whole;
  // ReplaceFileW would keep more of the older file's metadata, but it is not to be
  // relied on everywhere (wine fails it); a move over the older file is.
  if (whole && moveIntoPlace(written.tempPath, written.target)) return FileWriteOutcome::Written;
  ::DeleteFileW(written.tempPath.c_str());
  return FileWriteOutcome::WriteFailed;
}

}  // namespace maskpair
