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

// Reads, decodes and composes the files of a batch ahead of the thread that saves
// and tells them: each worker takes the next file of the batch, converts it into
// memory of its own and leaves it in the file's place for the saver to take.
class BatchReport::Workers {
 public:
  Workers(const std::vector<FileToConvert>& files, const Parallelism& parallelism)
      : files_(files), budget_(parallelism.memoryBudget), decoded_(files.size()) {
    const std::size_t wanted = std::min(parallelism.jobs, files.size());
    for (std::size_t i = 0; i < wanted; ++i) {
      std::thread worker = startHelperThread([this] { work(); });
      if (!worker.joinable()) break;  // fewer workers, then
      threads_.push_back(std::move(worker));
    }
  }
  ~Workers() {
    for (std::thread& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  bool running() const { return !threads_.empty(); }

  // The picture of file `index` once it is decoded; its memory counts against the
  // budget until giveBack.
  std::unique_ptr<DecodedPicture> take(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return decoded_[index].done; });
    return std::move(decoded_[index].picture);
  }
  void giveBack(std::size_t index) { budget_.giveBack(decoded_[index].reserved); }

 private:
  struct Decoded {
    std::unique_ptr<DecodedPicture> picture;
    std::uint64_t reserved = 0;
    bool done = false;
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
      if (index >= files_.size()) return;
      Turn turn{&budget_, index};
      const MemoryReservation reservation{reserve, &turn};
      std::unique_ptr<DecodedPicture> picture;
      try {
        picture = std::make_unique<DecodedPicture>();
        decodePngFile(files_[index].name.c_str(), *picture, {}, &reservation);
      } catch (...) {
        // No memory for what holds the picture: that file's cause, not the batch's.
        if (picture) picture->outcome = ConvertOutcome::OutOfMemory;
      }
      if (!turn.taken) budget_.pass(index);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        decoded_[index] = {std::move(picture), turn.reserved, true};
      }
      ready_.notify_all();
    }
  }

  const std::vector<FileToConvert>& files_;
  MemoryBudget budget_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Decoded> decoded_;
  std::vector<std::thread> threads_;
};

void BatchReport::convertAll(const std::vector<FileToConvert>& files) {
  std::unique_ptr<Workers> workers;
  if (parallelism_.jobs > 1 && files.size() > 1) {
    workers = std::make_unique<Workers>(files, parallelism_);
    if (!workers->running()) workers.reset();  // no thread to be had: one at a time here
  }
  for (std::size_t index = 0; index < files.size(); ++index) {
    PendingFile file = begin(files[index]);
    if (workers) {
      const std::unique_ptr<DecodedPicture> picture = workers->take(index);
      if (!file.outputNameTaken) {
        file.conversion = picture ? saveDecodedPicture(*picture, inFlight_)
                                  : Conversion{ConvertOutcome::OutOfMemory, false, 0, {}};
      }
      workers->giveBack(index);  // the bitmap has gone to its file, or is dropped
    } else if (!file.outputNameTaken) {
      file.conversion = convertPngFile(files[index].name.c_str(), inFlight_);
    }
    add(std::move(file));
  }
}

BatchReport::PendingFile BatchReport::begin(const FileToConvert& file) {
  PendingFile pending{file.shownName, outputNameKey(makeOutputName(file.name)), false, {}};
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
      const ConvertOutcome outcome = finishConversion(file.conversion, inFlight_);
      reportConvertOutcome(file.shownName.c_str(), outcome, file.conversion.said, console_);
      converted = outcome == ConvertOutcome::Converted;
      if (converted) outputsWritten_.insert(file.outputKey);
    }
    if (!converted) ++failures_;
    console_.told();
    pending_.pop_front();
  }
}

}  // namespace maskpair
