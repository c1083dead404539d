/*
 * Passes written outputs from the calling thread to one helper thread, which brings them to their
 * names. `add` queues an output and returns its ticket; `run` names the oldest, records the
 * outcome under that ticket and wakes whoever waits in `add` or `finish`. One mutex guards the
 * queue, the byte count and the tickets, and is released while a file is being named. A held namer
 * starts no thread: its outputs stay with their tickets until `handOn` moves them to another
 * namer.
 */
#include "platform/windows/output_namer.h"

#include <utility>

#include "platform/helper_thread.h"

namespace maskpair {

OutputsInFlight::OutputsInFlight(Naming naming) : namer_(std::make_unique<Namer>(naming == Naming::Held)) {}
OutputsInFlight::~OutputsInFlight() = default;

FileWriteOutcome OutputsInFlight::finish(OutputTicket ticket) {
  return namer_->finish(ticket);
}

bool OutputsInFlight::finished(OutputTicket ticket) const {
  return namer_->finished(ticket);
}

OutputTicket OutputsInFlight::endedWith(FileWriteOutcome outcome) {
  return namer_->endedWith(outcome);
}

// `takeHeld` lets go of this namer's lock before `add` takes the other's, so the two are not held
// together here. The ticket returned belongs to `to`.
OutputTicket OutputsInFlight::handOn(OutputTicket ticket, OutputsInFlight& to) {
  FileWriteOutcome outcome = FileWriteOutcome::WriteFailed;
  std::unique_ptr<WrittenTemporary> written = namer_->takeHeld(ticket, outcome);
  return written ? to.namer_->add(std::move(written)) : to.endedWith(outcome);
}

OutputsInFlight::Namer::~Namer() {
  {
    // Set under the mutex, so that `run` cannot test its condition, miss the flag and then sleep
    // through the notification.
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

OutputTicket OutputsInFlight::Namer::add(std::unique_ptr<WrittenTemporary> written) {
  const std::size_t bytes = written->bytes;
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_) return tickets_.hold(std::move(written));
  // Started with the first output; if that fails, each later output tries again.
  if (!thread_.joinable()) thread_ = startHelperThread([this] { run(); });
  const OutputTicket ticket = tickets_.next();
  if (!thread_.joinable()) {
    // No thread to be had: the output takes its name here and now.
    lock.unlock();
    const FileWriteOutcome outcome = nameTemporary(*written);
    written.reset();
    lock.lock();
    tickets_.record(ticket, outcome);
    return ticket;
  }
  // With 60 MiB on their way, 4 MiB more still fit but 5 MiB wait; an output of 100 MiB waits for
  // an empty queue.
  changed_.wait(lock, [&] {
    return inFlight_.empty() || (inFlight_.size() < kMaxOutputs && bytesInFlight_ + bytes <= kMaxBytes);
  });
  bytesInFlight_ += bytes;
  inFlight_.push_back({ticket, std::move(written)});
  lock.unlock();
  changed_.notify_all();
  return ticket;
}

OutputTicket OutputsInFlight::Namer::endedWith(FileWriteOutcome outcome) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const OutputTicket ticket = tickets_.next();
  tickets_.record(ticket, outcome);
  return ticket;
}

FileWriteOutcome OutputsInFlight::Namer::finish(OutputTicket ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return tickets_.hasOutcome(ticket); });
  return tickets_.takeOutcome(ticket);
}

std::unique_ptr<WrittenTemporary> OutputsInFlight::Namer::takeHeld(OutputTicket ticket,
                                                                   FileWriteOutcome& outcome) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tickets_.takeHeld(ticket, outcome);
}

bool OutputsInFlight::Namer::finished(OutputTicket ticket) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tickets_.hasOutcome(ticket);
}

void OutputsInFlight::Namer::run() {
  for (;;) {
    WrittenTemporary* oldest = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return ending_ || !inFlight_.empty(); });
      // Only an empty queue ends the loop, so outputs still queued when `ending_` is set are named
      // first.
      if (inFlight_.empty()) return;
      oldest = inFlight_.front().written.get();
    }
    // The entry stays queued meanwhile, so it still counts towards both limits and its output
    // stays alive.
    const FileWriteOutcome outcome = nameTemporary(*oldest);
    InFlight done;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done = std::move(inFlight_.front());
      inFlight_.pop_front();
      bytesInFlight_ -= done.written->bytes;
      tickets_.record(done.ticket, outcome);
    }
    changed_.notify_all();
  }
}

}  // namespace maskpair
