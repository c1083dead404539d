#include "platform/linux/durable_write.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/linux/write_all.h"

namespace maskpair {
namespace {

// Large enough that a kick costs little, small enough that the device starts early.
constexpr std::size_t kWritebackChunkBytes = std::size_t{4} << 20;

}  // namespace

// ext4 and XFS commit metadata in order, and count a write as done only once the
// blocks it went to and the file's new size are recorded: once the bytes are on
// the device, a rename committed after them can only find them there. Waiting for
// that is much cheaper than fdatasync, which commits the journal for every file.
// Anywhere else only fdatasync promises it: btrfs, for one, records the blocks of
// a write after the write itself.
Durability durabilityOf(int fd) noexcept {
  struct statfs fileSystem {};
  if (::fstatfs(fd, &fileSystem) != 0) return Durability::DataSync;
  const bool ordered = fileSystem.f_type == EXT4_SUPER_MAGIC || fileSystem.f_type == XFS_SUPER_MAGIC;
  return ordered ? Durability::DeviceWrite : Durability::DataSync;
}

bool writeSendingLargePieces(int fd, std::initializer_list<ByteSpan> parts, Durability durability) noexcept {
  std::size_t total = 0;
  for (const ByteSpan& part : parts) total += part.size;
  // fdatasync sends everything anyway; a small file goes in one write.
  if (durability == Durability::DataSync || total <= kWritebackChunkBytes) return writeAll(fd, parts);
  off64_t sent = 0;
  off64_t written = 0;
  for (const ByteSpan& part : parts) {
    for (std::size_t done = 0; done < part.size;) {
      const std::size_t piece = std::min(kWritebackChunkBytes, part.size - done);
      if (!writeAll(fd, {{part.data + done, piece}})) return false;
      done += piece;
      written += static_cast<off64_t>(piece);
      if (written - sent >= static_cast<off64_t>(kWritebackChunkBytes)) {
        ::sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
        sent = written;
      }
    }
  }
  return true;
}

bool writeAtSending(int fd, std::uint64_t offset, ByteSpan bytes, Durability durability) noexcept {
  if (!writeAllAt(fd, offset, bytes)) return false;
  if (durability == Durability::DeviceWrite) {
    ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(bytes.size),
                      SYNC_FILE_RANGE_WRITE);
  }
  return true;
}

void startSendingToDevice(int fd, Durability durability) noexcept {
  // fdatasync cannot be split into a start and a wait.
  if (durability == Durability::DeviceWrite) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool waitUntilDurable(int fd, Durability durability) noexcept {
  if (durability == Durability::DataSync) return ::fdatasync(fd) == 0;
  return ::sync_file_range(
             fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0;
}

}  // namespace maskpair
