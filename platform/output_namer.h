#pragma once
// Written outputs on their way to their names, in the order they were handed over:
// a thread of its own takes each to its name while the thread that handed it over
// goes on with the next picture. The bytes still at risk stay bounded, and so do the
// files held open.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/file_output.h"
#include "platform/written_file.h"

namespace maskpair {

// One output handed to an OutputNamer, in the order they were handed over.
using OutputTicket = std::uint64_t;

class OutputNamer {
 public:
  // At most this many outputs, and this many of their bytes at risk, are on their way
  // at a time (a larger output alone); handing over one more waits for room.
  static constexpr std::size_t kMaxOutputs = 64;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  // With room for `maxOutputs` open outputs (at most kMaxOutputs); with none, or no
  // thread to be had, each output takes its name as it is handed over.
  explicit OutputNamer(std::size_t maxOutputs = kMaxOutputs);
  // Names every output still on its way.
  ~OutputNamer();
  OutputNamer(const OutputNamer&) = delete;
  OutputNamer& operator=(const OutputNamer&) = delete;

  // Takes `file` on its way to its name; one that failed to be written has its
  // outcome at once.
  OutputTicket name(WrittenFile&& file);
  // How writing the output `ticket` went, once it has its name or has failed: waits
  // for it. Each ticket is asked once.
  FileWriteOutcome finish(OutputTicket ticket);
  // Whether `ticket` has its outcome; never waits.
  bool finished(OutputTicket ticket) const;

 private:
  struct InFlight {
    OutputTicket ticket;
    WrittenFile file;
    std::size_t bytes;  // at risk when it was handed over
    bool sent = false;  // its bytes are on their way to the disk
  };
  OutputTicket record(FileWriteOutcome outcome);
  void run();

  const std::size_t maxOutputs_;
  // The caller's thread and the namer's thread meet here: `mutex_` guards every field
  // below; the namer takes an output to its name, and closes it, outside the lock.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<InFlight> inFlight_;  // the oldest first
  std::size_t bytesInFlight_ = 0;
  bool ending_ = false;
  std::thread thread_;
  std::unordered_map<OutputTicket, FileWriteOutcome> outcomes_;  // until finish asks
  OutputTicket nextTicket_ = 0;
};

}  // namespace maskpair
