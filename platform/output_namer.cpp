#include "platform/output_namer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/helper_thread.h"

namespace maskpair {

OutputNamer::OutputNamer(std::size_t maxOutputs) : maxOutputs_(std::min(maxOutputs, kMaxOutputs)) {}

OutputNamer::~OutputNamer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

OutputTicket OutputNamer::record(FileWriteOutcome outcome) {
  const OutputTicket ticket = nextTicket_++;
  outcomes_.emplace(ticket, outcome);
  return ticket;
}

OutputTicket OutputNamer::name(WrittenFile&& file) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!file.written()) return record(file.failure());
  // An interrupt must never run its handler on the thread that names the files.
  if (!thread_.joinable() && maxOutputs_ > 0) thread_ = startHelperThread([this] { run(); });
  if (!thread_.joinable()) {
    // No room for outputs on their way, or no thread to be had: the output takes its
    // name here and now, as it would have on the thread.
    lock.unlock();
    WrittenFile here = std::move(file);
    here.startToTheDisk();
    const FileWriteOutcome outcome = here.takeName();
    lock.lock();
    return record(outcome);
  }
  const std::size_t bytes = file.bytesAtRisk();
  changed_.wait(lock, [&] {
    return inFlight_.empty() || (inFlight_.size() < maxOutputs_ && bytesInFlight_ + bytes <= kMaxBytes);
  });
  const OutputTicket ticket = nextTicket_++;
  bytesInFlight_ += bytes;
  inFlight_.push_back({ticket, std::move(file), bytes});
  lock.unlock();
  changed_.notify_all();
  return ticket;
}

FileWriteOutcome OutputNamer::finish(OutputTicket ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return outcomes_.count(ticket) != 0; });
  const auto found = outcomes_.find(ticket);
  const FileWriteOutcome outcome = found->second;
  outcomes_.erase(found);
  return outcome;
}

bool OutputNamer::finished(OutputTicket ticket) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return outcomes_.count(ticket) != 0;
}

void OutputNamer::run() {
  std::vector<InFlight*> toSend;
  for (;;) {
    InFlight* oldest = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return ending_ || !inFlight_.empty(); });
      if (inFlight_.empty()) return;
      // The deque keeps its elements in place as outputs come and go at its ends.
      oldest = &inFlight_.front();
      toSend.clear();
      for (InFlight& entry : inFlight_) {
        if (!entry.sent) toSend.push_back(&entry);
      }
    }
    // Every output that has come since the last wait goes to the disk at once, so
    // that it works on all of them while this thread waits for the oldest.
    for (InFlight* entry : toSend) {
      entry->file.startToTheDisk();
      entry->sent = true;
    }
    const FileWriteOutcome outcome = oldest->file.takeName();
    WrittenFile done;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      bytesInFlight_ -= oldest->bytes;
      outcomes_.emplace(oldest->ticket, outcome);
      done = std::move(oldest->file);
      inFlight_.pop_front();
    }
    changed_.notify_all();
    done = WrittenFile();  // closes the file, outside the lock
  }
}

}  // namespace maskpair
