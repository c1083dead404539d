/*
 * Answers questions about a file given by a path relative to the current folder: what state it is
 * in, what its bytes hash to, what a small one holds, and whether it could be deleted. Every path
 * goes through fullPath first, so the entered folder applies rather than the process's current
 * directory. The functions share no open handle, so a file may change between a stamp and a hash
 * of it.
 */
#include "platform/file_stamp.h"

#include <windows.h>

#include "platform/content_hash.h"
#include "platform/windows/long_path.h"

namespace maskpair {
namespace {

std::int64_t nanoseconds(LARGE_INTEGER time) {
  return time.QuadPart * 100;
}

// On the stack: a buffer of a megabyte would be mapped and unmapped for every file.
constexpr DWORD kHashBufferBytes = DWORD{64} << 10;

// `path`, relative to the current folder and perhaps with "/" between its parts, in
// the full form, where only "\\" separates them.
std::wstring fullPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return pathInCurrentFolder(path);
}

// A handle of the file `path` to read, shared with every other program.
HANDLE openToRead(const std::string& path) {
  return ::CreateFileW(fullPath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  // Asking for attributes alone avoids a sharing conflict, so even a file another program holds
  // exclusively can be stamped. A folder fails to open without FILE_FLAG_BACKUP_SEMANTICS and is
  // left as not present.
  HANDLE file = ::CreateFileW(fullPath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return stamp;
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO basic{};
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) != 0 &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0) {
    stamp.present = true;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
    stamp.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    stamp.modified = nanoseconds(basic.LastWriteTime);
    stamp.changed = nanoseconds(basic.ChangeTime);
    stamp.identity = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  }
  ::CloseHandle(file);
  return stamp;
}

// Reads to the end in blocks of 64 KiB; an empty file still succeeds, with the hash of no bytes.
// On failure `hash` keeps the value it had.
bool hashFileBytes(const std::string& path, std::uint64_t& hash) {
  HANDLE file = openToRead(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char buffer[kHashBufferBytes];
  ContentHash content;
  bool whole = content.ready() && ::GetFileType(file) == FILE_TYPE_DISK;
  while (whole) {
    DWORD got = 0;
    whole = ::ReadFile(file, buffer, kHashBufferBytes, &got, nullptr) != 0;
    if (!whole || got == 0) break;
    content.add(buffer, got);
  }
  ::CloseHandle(file);
  if (whole) hash = content.value();
  return whole;
}

// Sharing only reading makes the open fail while a writer has the file, and keeps new writers out
// until the handle closes, so the size checked still fits the read. A file of exactly `maxBytes`
// is accepted.
SmallFileRead readSmallFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  // A reparse point is opened as itself, never followed.
  HANDLE file = ::CreateFileW(fullPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SmallFileRead::Absent
                                                                          : SmallFileRead::Refused;
  }
  SmallFileRead result = SmallFileRead::Refused;
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) != 0 &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      information.nFileSizeHigh == 0 && information.nFileSizeLow <= maxBytes) {
    try {
      bytes.resize(information.nFileSizeLow);
      DWORD got = 0;
      // An empty file needs no read; a short read counts as refused.
      if (bytes.empty() ||
          (::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) != 0 &&
           got == bytes.size())) {
        result = SmallFileRead::Read;
      }
    } catch (...) {
    }
  }
  ::CloseHandle(file);
  if (result != SmallFileRead::Read) bytes.clear();
  return result;
}

// False also when there was no such file.
bool removeFile(const std::string& path) {
  return ::DeleteFileW(fullPath(path).c_str()) != 0;
}

std::int64_t wallClockNow() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  LARGE_INTEGER value{};
  // FILETIME holds two 32-bit halves, joined here into one 64-bit count.
  value.LowPart = now.dwLowDateTime;
  value.HighPart = static_cast<LONG>(now.dwHighDateTime);
  return nanoseconds(value);
}

}  // namespace maskpair
