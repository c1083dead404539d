#pragma once
// The Linux OutputStream: an output opened but not yet complete, and a thread of its
// own that writes the stretches sent to it, so that the thread that makes them goes
// on meanwhile.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/linux/file_output.h"
#include "platform/output_stream.h"

namespace maskpair {

class FileStream final : public OutputStream {
 public:
  FileStream() = default;
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Queues `bytes` for the writer, started on first use.
  void sendAt(std::uint64_t offset, ByteSpan bytes) noexcept override;
  bool writeAt(std::uint64_t offset, ByteSpan bytes) override;
  WrittenFile finish(std::uint64_t size) override;

  WrittenOutput written;  // opened by OutputFolder::startStream

 private:
  // Waits until every stretch sent is written; false when one failed.
  bool waitForStretches();

  struct Stretch {
    std::uint64_t offset;
    ByteSpan bytes;
  };
  // How the writer thread writes its stretches: straight from memory while `on`.
  struct DirectWrites {
    bool on = false;
    int flags = 0;                      // the file's flags without O_DIRECT
    std::uint64_t offsetAlignment = 0;  // of offsets and lengths; 0: no direct writes
    std::uint64_t memoryAlignment = 0;  // of the memory's address
  };
  void run();
  bool writeStretch(const Stretch& stretch, DirectWrites& direct) noexcept;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Stretch> queue_;
  bool ending_ = false;
  bool failed_ = false;
  bool givenUp_ = false;  // by the caller's thread: a write failed, or the file was handed on
  std::thread thread_;
};

}  // namespace maskpair
