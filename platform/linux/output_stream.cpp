#include "platform/output_stream.h"

#include <fcntl.h>

#include <cstdint>

#include "platform/helper_thread.h"
#include "platform/linux/output_namer.h"
#include "platform/linux/output_stream_file.h"
#include "platform/output_folder.h"

namespace maskpair {
namespace {

// What a write straight from memory to the device needs: offset, length and
// address on this boundary (the logical block size of every common device divides it).
constexpr std::uint64_t kDirectAlignment = 4096;

bool aligned(std::uint64_t value) {
  return value % kDirectAlignment == 0;
}

}  // namespace

OutputStream::File::~File() {
  settle();
  if (written.file) abandonOutput(written);
}

void OutputStream::File::send(std::uint64_t offset, ByteSpan bytes) noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
      if (!thread_.joinable()) thread_ = startHelperThread([this] { run(); });
      queue_.push_back({offset, bytes});
    } catch (...) {
      failed_ = true;  // no thread or no memory: the save fails as a write would
    }
  }
  changed_.notify_all();
}

bool OutputStream::File::settle() {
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
bool OutputStream::File::writeStretch(const Stretch& stretch, bool& direct) noexcept {
  const int fd = written.file.get();
  std::uint64_t offset = stretch.offset;
  const std::uint8_t* data = stretch.bytes.data;
  std::uint64_t size = stretch.bytes.size;
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::uint64_t body = size / kDirectAlignment * kDirectAlignment;
  if (direct && aligned(offset) && aligned(address) && body > 0) {
    if (writeAtSending(fd, offset, {data, static_cast<std::size_t>(body)}, Durability::DataSync)) {
      offset += body;
      data += body;
      size -= body;
    } else {
      direct = false;  // refused after all: the page cache takes it
    }
  }
  if (size == 0) return true;
  const int flags = ::fcntl(fd, F_GETFL);
  if (direct) ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
  const bool done = writeAtSending(fd, offset, {data, static_cast<std::size_t>(size)}, written.durability);
  if (direct) ::fcntl(fd, F_SETFL, flags);
  written.cachedBytes += static_cast<std::size_t>(size);
  return done;
}

void OutputStream::File::run() {
  const int fd = written.file.get();
  const int flags = ::fcntl(fd, F_GETFL);
  // Not every file system writes straight from memory (tmpfs does not).
  bool direct = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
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
  if (direct) ::fcntl(fd, F_SETFL, flags);
}

OutputStream::OutputStream() = default;
OutputStream::~OutputStream() = default;

bool OutputStream::start(const OutputFolder& folder, const char* name) {
  return folder.startStream(name, *this);
}

bool OutputStream::started() const {
  return file_ != nullptr;
}

void OutputStream::sendAt(std::uint64_t offset, ByteSpan bytes) noexcept {
  if (file_) file_->send(offset, bytes);
}

bool OutputStream::writeAt(std::uint64_t offset, ByteSpan bytes) {
  if (!file_) return false;
  if (file_->settle() &&
      writeAtSending(file_->written.file.get(), offset, bytes, file_->written.durability)) {
    file_->written.cachedBytes += bytes.size;
    return true;
  }
  file_.reset();
  return false;
}

OutputTicket OutputStream::finish(std::uint64_t size, OutputsInFlight& inFlight) {
  if (!file_ || !file_->settle()) {
    file_.reset();
    return inFlight.settled(FileWriteOutcome::WriteFailed);
  }
  file_->written.bytes = static_cast<std::size_t>(size);
  const OutputTicket ticket = inFlight.namer().add(std::move(file_->written));
  file_.reset();
  return ticket;
}

}  // namespace maskpair
