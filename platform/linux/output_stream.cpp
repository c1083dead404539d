#include "platform/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "platform/helper_thread.h"
#include "platform/linux/output_stream_file.h"
#include "platform/output_folder.h"
#include "platform/output_namer.h"

namespace maskpair {
namespace {

// What a write straight from memory to the device needs: offset and length on one
// boundary, the memory's address on another. The file tells them where the kernel
// knows (STATX_DIOALIGN); else its block size, at least 4096, bounds the device's
// logical block, which is what a direct write must be aligned to.
void findDirectAlignment(int fd, std::uint64_t& offset, std::uint64_t& memory) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN | STATX_BASIC_STATS, &status) != 0) return;
  if ((status.stx_mask & STATX_DIOALIGN) != 0) {
    offset = status.stx_dio_offset_align;  // 0 when the file takes no direct writes
    memory = status.stx_dio_mem_align;
    return;
  }
  offset = memory = std::max<std::uint64_t>(4096, status.stx_blksize);
}

bool aligned(std::uint64_t value, std::uint64_t boundary) {
  return value % boundary == 0;
}

}  // namespace

FileStream::~FileStream() {
  waitForStretches();
  if (written.file) abandonOutput(written);
}

void FileStream::sendAt(std::uint64_t offset, ByteSpan bytes) noexcept {
  if (givenUp_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = startHelperThread([this] { run(); });
    if (thread_.joinable()) {
      try {
        queue_.push_back({offset, bytes});
      } catch (...) {
        failed_ = true;  // no memory: the save fails as a write would
      }
    }
  }
  changed_.notify_all();
  if (thread_.joinable() || failed_) return;
  // No thread to be had: the stretch is written here, through the page cache.
  if (writeAtSending(written.file.get(), offset, bytes, written.durability)) {
    written.cachedBytes += bytes.size;
  } else {
    const std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
  }
}

bool FileStream::waitForStretches() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  ending_ = false;
  return !failed_;
}

// A stretch goes from the bitmap's memory to the device without a copy in the page
// cache where it is aligned and the file system allows it; otherwise, and for the
// unaligned edges, it is written through the page cache and sent on.
bool FileStream::writeStretch(const Stretch& stretch, DirectWrites& direct) noexcept {
  const int fd = written.file.get();
  std::uint64_t offset = stretch.offset;
  const std::uint8_t* data = stretch.bytes.data;
  std::uint64_t size = stretch.bytes.size;
  if (direct.on && aligned(offset, direct.offsetAlignment) &&
      aligned(reinterpret_cast<std::uintptr_t>(data), direct.memoryAlignment)) {
    const std::uint64_t body = size / direct.offsetAlignment * direct.offsetAlignment;
    if (body > 0 &&
        writeAtSending(fd, offset, {data, static_cast<std::size_t>(body)}, Durability::DataSync)) {
      offset += body;
      data += body;
      size -= body;
    } else if (body > 0) {
      // Refused after all (a device whose blocks the file did not tell): the page
      // cache takes this stretch, its start included, and every later one.
      ::fcntl(fd, F_SETFL, direct.flags);
      direct.on = false;
    }
  }
  if (size == 0) return true;
  if (direct.on) ::fcntl(fd, F_SETFL, direct.flags);
  const bool done = writeAtSending(fd, offset, {data, static_cast<std::size_t>(size)}, written.durability);
  if (direct.on) ::fcntl(fd, F_SETFL, direct.flags | O_DIRECT);
  written.cachedBytes += static_cast<std::size_t>(size);
  return done;
}

void FileStream::run() {
  const int fd = written.file.get();
  DirectWrites direct;
  direct.flags = ::fcntl(fd, F_GETFL);
  findDirectAlignment(fd, direct.offsetAlignment, direct.memoryAlignment);
  // Not every file system writes straight from memory (tmpfs does not).
  direct.on = direct.flags >= 0 && direct.offsetAlignment != 0 && direct.memoryAlignment != 0 &&
              ::fcntl(fd, F_SETFL, direct.flags | O_DIRECT) == 0;
  for (;;) {
    Stretch stretch{};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) break;
      stretch = queue_.front();
      queue_.pop_front();
      if (failed_) continue;
    }
    if (!writeStretch(stretch, direct)) {
      const std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
  }
  // The rest of the file goes through the page cache again, from the other thread.
  if (direct.on) ::fcntl(fd, F_SETFL, direct.flags);
}

bool FileStream::writeAt(std::uint64_t offset, ByteSpan bytes) {
  if (givenUp_) return false;
  if (waitForStretches() && writeAtSending(written.file.get(), offset, bytes, written.durability)) {
    written.cachedBytes += bytes.size;
    return true;
  }
  abandonOutput(written);
  givenUp_ = true;
  return false;
}

WrittenFile FileStream::finish(std::uint64_t size) {
  if (givenUp_ || !waitForStretches()) {
    abandonOutput(written);
    givenUp_ = true;
    return WrittenFile(FileWriteOutcome::WriteFailed);
  }
  written.bytes = static_cast<std::size_t>(size);
  givenUp_ = true;  // the file is the namer's now
  return writtenFileOf(std::move(written));
}

}  // namespace maskpair
