#pragma once
// What a file is now, as a run that converts only what changed compares it: its
// size, its times, which file it is, and a hash of its bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace maskpair {

struct FileStamp {
  bool present = false;        // a regular file (through a link) is there
  std::uint64_t size = 0;      // bytes
  std::int64_t modified = 0;   // last write, in nanoseconds on the system's clock (see wallClockNow)
  std::int64_t changed = 0;    // last change of its bytes or of what the folder says of it (ctime)
  std::uint64_t identity = 0;  // inode; on Windows the file index
};

// Whether two stamps are of the same file as it was: there both times, and of the
// same size, last write and identity; sameSource also asks that nothing else changed
// about it (its ctime).
inline bool sameFile(const FileStamp& a, const FileStamp& b) {
  return a.present && b.present && a.size == b.size && a.modified == b.modified && a.identity == b.identity;
}
inline bool sameSource(const FileStamp& a, const FileStamp& b) {
  return sameFile(a, b) && a.changed == b.changed;
}

// The stamp of the file `path`, relative to the current folder. On Windows the change
// time is the file's ChangeTime, in 100 ns steps since 1601, as its other times.
FileStamp stampOf(const std::string& path);

// The hash of the bytes of the file `path` (XXH3, 64 bits); false when it cannot be
// read whole.
bool hashFileBytes(const std::string& path, std::uint64_t& hash);

// What reading a small file of the tool's own gave.
enum class SmallFileRead {
  Absent,   // nothing of that name
  Read,     // `bytes` holds it whole
  Refused,  // something else is there: a link, a folder, a FIFO, a device, one too large, or unreadable
};

// Reads the regular file `path`, relative to the current folder, whole when it holds
// at most `maxBytes`. A link is never followed, and nothing that could block is opened.
SmallFileRead readSmallFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Removes the file `path`, relative to the current folder; false when it could not be.
bool removeFile(const std::string& path);

// Now, on the clock of FileStamp's times.
std::int64_t wallClockNow();

}  // namespace maskpair
