#pragma once
// The Windows way of bringing outputs to their names: a thread of its own flushes each
// written output to the disk and moves it into place, in the order they were handed
// over, while the thread that handed them over goes on with the next picture. Without
// a thread to be had, each output is named when it is handed over.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/output_ticket_book.h"
#include "platform/outputs_in_flight.h"
#include "platform/windows/file_output.h"

namespace maskpair {

struct OutputsInFlight::Namer {
  // At most this many outputs, and this many of their bytes not yet on the disk, are
  // on their way at a time (a larger output alone); handing over one more waits for room.
  static constexpr std::size_t kMaxOutputs = 64;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  explicit Namer(bool held) : held_(held) {}
  // Names every output still on its way.
  ~Namer();
  Namer(const Namer&) = delete;
  Namer& operator=(const Namer&) = delete;

  // Takes `written` on its way to its name.
  OutputTicket add(std::unique_ptr<WrittenTemporary> written);
  OutputTicket endedWith(FileWriteOutcome outcome);
  FileWriteOutcome finish(OutputTicket ticket);
  bool finished(OutputTicket ticket) const;
  // A held output taken out to be handed on; empty when `ticket` ended at once
  // (`outcome` then says how).
  std::unique_ptr<WrittenTemporary> takeHeld(OutputTicket ticket, FileWriteOutcome& outcome);

 private:
  struct InFlight {
    OutputTicket ticket;
    std::unique_ptr<WrittenTemporary> written;
  };
  void run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<InFlight> inFlight_;  // the oldest first
  std::size_t bytesInFlight_ = 0;
  bool ending_ = false;
  std::thread thread_;
  const bool held_;  // outputs wait in `tickets_` to be handed on; given up if never
  OutputTicketBook<WrittenTemporary> tickets_;
};

}  // namespace maskpair
