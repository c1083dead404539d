#pragma once
// The Linux way of bringing outputs to their names: a thread of its own waits for the
// device and names each written output, in the order they were handed over, while
// the thread that handed them over goes on with the next picture. Without a thread to
// be had, or room for descriptors, each output is named when it is handed over.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/file_output.h"
#include "platform/output_ticket_book.h"
#include "platform/outputs_in_flight.h"

namespace maskpair {

struct OutputsInFlight::Namer {
  // At most this many outputs, and this many of their bytes still in the page cache,
  // are on their way at a time (a larger output alone); handing over one more waits
  // for room. Those bytes are what a crash can cost. Fewer outputs where the process may
  // open only a few files, each holding up to three descriptors, down to none.
  static constexpr std::size_t kMaxOutputs = 64;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  static_assert(kMaxOutputs + 2 <= RemoveOnInterrupt::kMaxArmed, "every named temporary is armed");

  explicit Namer(bool held);
  ~Namer();
  Namer(const Namer&) = delete;
  Namer& operator=(const Namer&) = delete;

  // Takes `written` on its way to its name.
  OutputTicket add(WrittenOutput&& written);
  // An output whose outcome is known at once, a failure to write it, say.
  OutputTicket endedWith(FileWriteOutcome outcome);
  FileWriteOutcome finish(OutputTicket ticket);
  bool finished(OutputTicket ticket) const;
  // A held output taken out to be handed on; empty when `ticket` ended at once
  // (`outcome` then says how).
  std::unique_ptr<WrittenOutput> takeHeld(OutputTicket ticket, FileWriteOutcome& outcome);

 private:
  struct InFlight {
    OutputTicket ticket;
    WrittenOutput written;
    bool sent = false;  // its bytes are on their way to the device
  };
  void run();
  void startThread();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<InFlight>> inFlight_;  // the oldest first
  std::size_t maxOutputs_ = kMaxOutputs;
  std::size_t bytesInFlight_ = 0;
  bool ending_ = false;
  std::thread thread_;
  const bool held_;  // outputs wait in `tickets_` to be handed on
  OutputTicketBook<WrittenOutput> tickets_;
};

}  // namespace maskpair
