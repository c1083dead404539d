#include "platform/linux/output_namer.h"

#include <sys/resource.h>

#include <algorithm>
#include <vector>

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

OutputTicket OutputsInFlight::handOn(OutputTicket ticket, OutputsInFlight& to) {
  FileWriteOutcome outcome = FileWriteOutcome::WriteFailed;
  std::unique_ptr<WrittenOutput> written = namer_->takeHeld(ticket, outcome);
  return written ? to.namer_->add(std::move(*written)) : to.endedWith(outcome);
}

namespace {

// Descriptors kept for the rest of the program: the standard streams, the input, the
// output being written, the folders, and whatever libraries open.
constexpr rlim_t kDescriptorsForTheRest = 16;
// An output on its way holds its file, its folder and, for a named temporary, the
// temporary's mark.
constexpr rlim_t kDescriptorsPerOutput = 3;

}  // namespace

OutputsInFlight::Namer::Namer(bool held) : held_(held) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t spare =
        limit.rlim_cur > kDescriptorsForTheRest ? limit.rlim_cur - kDescriptorsForTheRest : 0;
    // None at all where the limit leaves no room beside the next picture's files:
    // each output is then named before the next is read.
    maxOutputs_ = static_cast<std::size_t>(std::min<rlim_t>(spare / kDescriptorsPerOutput, kMaxOutputs));
  }
}

OutputsInFlight::Namer::~Namer() {
  tickets_.forEachHeld([](WrittenOutput& written) { abandonOutput(written); });
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// An interrupt must never run its handler on the thread that names the files.
void OutputsInFlight::Namer::startThread() {
  thread_ = startHelperThread([this] { run(); });
}

OutputTicket OutputsInFlight::Namer::add(WrittenOutput&& written) {
  if (held_) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return tickets_.hold(std::make_unique<WrittenOutput>(std::move(written)));
  }
  auto entry = std::make_unique<InFlight>();
  entry->written = std::move(written);
  const std::size_t bytes = entry->written.cachedBytes;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable() && maxOutputs_ > 0) startThread();
  if (!thread_.joinable()) {
    // No room for outputs on their way, or no thread to be had: the output takes its
    // name here and now, as it would have on the thread.
    const OutputTicket ticket = tickets_.next();
    lock.unlock();
    startSendingToDevice(entry->written.file.get(), entry->written.durability);
    const FileWriteOutcome outcome = nameWrittenOutput(entry->written);
    entry.reset();
    lock.lock();
    tickets_.record(ticket, outcome);
    return ticket;
  }
  changed_.wait(lock, [&] {
    return inFlight_.empty() || (inFlight_.size() < maxOutputs_ && bytesInFlight_ + bytes <= kMaxBytes);
  });
  entry->ticket = tickets_.next();
  const OutputTicket ticket = entry->ticket;
  bytesInFlight_ += bytes;
  inFlight_.push_back(std::move(entry));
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

std::unique_ptr<WrittenOutput> OutputsInFlight::Namer::takeHeld(OutputTicket ticket,
                                                                FileWriteOutcome& outcome) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tickets_.takeHeld(ticket, outcome);
}

bool OutputsInFlight::Namer::finished(OutputTicket ticket) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tickets_.hasOutcome(ticket);
}

void OutputsInFlight::Namer::run() {
  std::vector<InFlight*> toSend;
  for (;;) {
    InFlight* oldest = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return ending_ || !inFlight_.empty(); });
      if (inFlight_.empty()) return;
      oldest = inFlight_.front().get();
      toSend.clear();
      for (const std::unique_ptr<InFlight>& entry : inFlight_) {
        if (!entry->sent) toSend.push_back(entry.get());
      }
    }
    // Every output that has come since the last wait goes to the device at once, so
    // that it works on all of them while this thread waits for the oldest.
    for (InFlight* entry : toSend) {
      startSendingToDevice(entry->written.file.get(), entry->written.durability);
      entry->sent = true;
    }
    const FileWriteOutcome outcome = nameWrittenOutput(oldest->written);
    std::unique_ptr<InFlight> done;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done = std::move(inFlight_.front());
      inFlight_.pop_front();
      bytesInFlight_ -= done->written.cachedBytes;
      tickets_.record(done->ticket, outcome);
    }
    changed_.notify_all();
    done.reset();  // closes the file, outside the lock
  }
}

}  // namespace maskpair
