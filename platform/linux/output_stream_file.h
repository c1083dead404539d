#pragma once
// How Linux holds an OutputStream's file: an output opened but not yet complete, and
// a thread of its own that writes the stretches sent to it, so that the thread that
// makes them goes on meanwhile.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/linux/file_output.h"
#include "platform/output_stream.h"

namespace maskpair {

struct OutputStream::File {
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Queues `bytes` for the writer, started on first use.
  void send(std::uint64_t offset, ByteSpan bytes) noexcept;
  // Waits until every stretch sent is written; false when one failed.
  bool waitForStretches();

  WrittenOutput written;

 private:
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
  std::thread thread_;
};

}  // namespace maskpair
