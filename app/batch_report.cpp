#include "app/batch_report.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/conversion_report.h"
#include "app/memory_budget.h"
#include "convert/output_name.h"
#include "messages/messages.h"
#include "platform/helper_thread.h"
#include "platform/output_name_key.h"

namespace maskpair {

// Converts the files of a batch ahead of the thread that names and tells them: each
// worker takes the next file of the batch, reads, decodes and composes it in memory of
// its own and writes its output whole, but holds it back from its name; the teller
// hands the outputs on to their names in the batch's order.
class BatchReport::Workers {
 public:
  // What a worker made of one file.
  struct Converted {
    Conversion conversion;
    std::unique_ptr<OutputsInFlight> held;  // its output, when it was written
    std::uint64_t reserved = 0;             // of the memory budget, until giveBack
  };

  // For the `count` files from `files` on; their indexes here count from 0.
  Workers(const FileToConvert* files, std::size_t count, const Parallelism& parallelism)
      : files_(files),
        count_(count),
        budget_(parallelism.memoryBudget, parallelism.memoryLeft),
        parked_(count),
        converted_(count) {
    const std::size_t wanted = std::min(parallelism.jobs, count);
    // Each file converted ahead holds its output's descriptors until it is told.
    ahead_ = 2 * wanted;
    for (std::size_t i = 0; i < wanted; ++i) {
      std::thread worker = startHelperThread([this] { work(); });
      if (!worker.joinable()) break;  // fewer workers, then
      threads_.push_back(std::move(worker));
    }
  }
  // Gives up what is still to come: no file is taken from now on, a worker's waits end,
  // and what the files after the last one taken made is dropped (outputs held back
  // from their names leave nothing behind).
  ~Workers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
    budget_.cancel();
    for (std::thread& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  bool running() const { return !threads_.empty(); }

  // What a file taken held of the budget is free again.
  void giveBack(std::uint64_t bytes) { budget_.giveBack(bytes); }

  // What became of file `index`, once it is converted; taken in the batch's order.
  Converted take(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return converted_[index].done; });
    Converted taken{converted_[index].conversion, std::move(converted_[index].held),
                    converted_[index].reserved};
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    return taken;
  }

 private:
  struct Slot {
    Conversion conversion;
    std::unique_ptr<OutputsInFlight> held;
    std::uint64_t reserved = 0;
    bool done = false;
  };
  // A file decoded and waiting for its turn to be written.
  struct Parked {
    std::unique_ptr<DecodedPicture> picture;  // none when it failed before it was decoded
    Slot slot;
    bool ready = false;
  };
  // What one picture's reservation needs to know of its turn.
  struct Turn {
    MemoryBudget* budget;
    std::size_t index;
    std::uint64_t reserved = 0;
    bool taken = false;
  };
  static void reserve(void* context, std::uint64_t bytes) {
    auto* turn = static_cast<Turn*>(context);
    turn->budget->reserve(turn->index, bytes);
    turn->reserved = bytes;
    turn->taken = true;
  }

  void work() {
    for (;;) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= count_) return;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || index < taken_ + ahead_; });
        if (cancelled_) return;
      }
      Turn turn{&budget_, index};
      Parked parked;
      try {
        parked.slot.held = std::make_unique<OutputsInFlight>(OutputsInFlight::Naming::Held);
        parked.picture = std::make_unique<DecodedPicture>();
        const MemoryReservation reservation{reserve, &turn};
        // Saved whole in its turn, never while it decodes (which could overtake the
        // outputs before it on the disk).
        decodePngFile(files_[index].name.c_str(), *parked.picture, {}, &reservation,
                      SavingWhileDecoding::Never);
      } catch (...) {
        // No memory for what holds the picture: that file's cause, not the batch's.
        parked.picture.reset();
        parked.slot.conversion = Conversion{ConvertOutcome::OutOfMemory, false, 0, {}};
      }
      // Its reservation stays until the output is handed on to its name: until then
      // its bytes are in memory still, as the bitmap or as the written file's pages.
      if (!turn.taken) budget_.pass(index);
      parked.slot.reserved = turn.reserved;
      parked.ready = true;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        parked_[index] = std::move(parked);
      }
      writeParked();
    }
  }

  // Writes the decoded pictures in the batch's order, each whole (or failed and gone)
  // before the next begins, so that the disk fills as with one job, should it fill.
  // One worker writes at a time, whichever finds the next one's picture waiting; the
  // others go on decoding meanwhile instead of waiting for their turn.
  void writeParked() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (writing_) return;  // the worker writing now comes to it
    writing_ = true;
    while (!cancelled_ && nextToWrite_ < count_ && parked_[nextToWrite_].ready) {
      const std::size_t index = nextToWrite_;
      Parked parked = std::move(parked_[index]);
      lock.unlock();
      if (parked.picture) {
        try {
          parked.slot.conversion = saveDecodedPicture(*parked.picture, *parked.slot.held);
        } catch (...) {
          parked.slot.conversion = Conversion{ConvertOutcome::OutOfMemory, false, 0, {}};
        }
        parked.picture.reset();  // the output holds its bytes now, not the bitmap
      }
      lock.lock();
      parked.slot.done = true;
      converted_[index] = std::move(parked.slot);
      ++nextToWrite_;
      changed_.notify_all();
    }
    writing_ = false;
  }

  const FileToConvert* const files_;
  const std::size_t count_;
  bool cancelled_ = false;  // the batch is given up
  MemoryBudget budget_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Parked> parked_;
  std::size_t nextToWrite_ = 0;
  bool writing_ = false;  // a worker is writing the parked pictures
  std::vector<Slot> converted_;
  std::size_t taken_ = 0;  // files before this one have been taken
  std::size_t ahead_ = 0;  // how far past them a worker may go
  std::vector<std::thread> threads_;
};

namespace {

bool ranOutOfMemory(const Conversion& conversion) {
  return !conversion.saving && (conversion.outcome == ConvertOutcome::OutOfMemory ||
                                conversion.outcome == ConvertOutcome::DecoderUnavailable);
}

}  // namespace

void BatchReport::convertAll(const std::vector<FileToConvert>& files) {
  std::unique_ptr<Workers> workers;
  // Workers for the files from `first` on.
  const auto startWorkers = [&](std::size_t first) {
    workers.reset();
    if (parallelism_.jobs > 1 && files.size() - first > 1) {
      workers = std::make_unique<Workers>(files.data() + first, files.size() - first, parallelism_);
      if (!workers->running()) workers.reset();  // no thread to be had: one at a time here
    }
  };
  startWorkers(0);
  std::size_t workersFirst = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    PendingFile file = begin(files[index]);
    if (workers) {
      Workers::Converted converted = workers->take(index - workersFirst);
      if (!file.outputNameTaken && ranOutOfMemory(converted.conversion)) {
        // Beside the others it found no memory: it is converted again alone, the work
        // done ahead dropped and the workers' threads gone, as with one job, which
        // must never convert what the workers could not.
        converted.held.reset();
        workers.reset();
        converted.conversion = convertPngFile(files[index].name.c_str(), inFlight_);
        file.conversion = converted.conversion;
        add(std::move(file));
        workersFirst = index + 1;
        if (workersFirst < files.size()) startWorkers(workersFirst);
        continue;
      }
      // An output whose name an earlier file has taken goes with its holder.
      if (!file.outputNameTaken) {
        file.conversion = converted.conversion;
        if (file.conversion.saving) {
          file.conversion.output = converted.held->handOn(file.conversion.output, inFlight_);
        }
      }
      // On its way to its name now, its bytes count among the outputs in flight, or dropped.
      converted.held.reset();
      workers->giveBack(converted.reserved);
    } else if (!file.outputNameTaken) {
      file.conversion = convertPngFile(files[index].name.c_str(), inFlight_);
    }
    add(std::move(file));
  }
}

BatchReport::PendingFile BatchReport::begin(const FileToConvert& file) {
  PendingFile pending{file.name, file.shownName, outputNameKey(makeOutputName(file.name)), false, {}};
  pending.outputNameTaken = outputNameTaken(pending.outputKey);
  if (!pending.outputNameTaken) console_.converting(file.shownName);
  return pending;
}

void BatchReport::add(PendingFile&& file) {
  pending_.push_back(std::move(file));
  tellFinished();
}

// a.png and a.PNG both make a.bmp (and on Windows so do A.png and a.png), and the
// second must not silently replace the first one's picture. An earlier one still on
// its way decides once it has its name, since a source that fails leaves the name free.
bool BatchReport::outputNameTaken(const std::string& outputKey) {
  for (std::size_t i = pending_.size(); i-- > 0;) {
    if (pending_[i].outputKey == outputKey && pending_[i].conversion.saving) {
      tell(i + 1);
      break;
    }
  }
  return outputsWritten_.count(outputKey) != 0;
}

// Tells, in order, the files that need no more waiting.
void BatchReport::tellFinished() {
  std::size_t count = 0;
  while (count < pending_.size() && conversionFinished(pending_[count].conversion, inFlight_)) ++count;
  tell(count);
}

// Tells the first `count` files, waiting for each in turn.
void BatchReport::tell(std::size_t count) {
  for (; count > 0; --count) {
    const PendingFile& file = pending_.front();
    bool converted = false;
    if (file.outputNameTaken) {
      console_.writeErr(
          {verbatimText(file.shownName), verbatimText(": "), sjisText(messages::cause::kOutputNameTaken)});
    } else {
      ConvertOutcome outcome = finishConversion(file.conversion, inFlight_);
      if (outcome == ConvertOutcome::OutFolderGone) {
        // "out" was removed under the batch; the file is converted again into the one
        // made in its place, and only a second loss is told.
        const Conversion again = convertPngFile(file.name.c_str(), inFlight_);
        outcome = finishConversion(again, inFlight_);
      }
      reportConvertOutcome(file.shownName.c_str(), outcome, file.conversion.libpngWords, console_,
                           naming_ == FailureNaming::Every);
      converted = outcome == ConvertOutcome::Converted;
      if (converted) outputsWritten_.insert(file.outputKey);
    }
    if (!converted) ++failures_;
    console_.told();
    pending_.pop_front();
  }
}

}  // namespace maskpair
