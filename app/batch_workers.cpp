#include "app/batch_workers.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/descriptor_budget.h"
#include "platform/file_stamp.h"
#include "platform/helper_thread.h"

namespace maskpair {
namespace {

BatchWorkers::Converted outOfMemory() {
  BatchWorkers::Converted converted;
  converted.saved.outcome = ConvertOutcome::OutOfMemory;
  return converted;
}

}  // namespace

// What one picture's reservation and its writing need to know of its turns.
struct BatchWorkers::Turn {
  BatchWorkers& workers;
  std::size_t index;
  std::uint64_t reserved = 0;
  bool taken = false;
  bool writing = false;         // it holds the writing turn
  bool aheadAsked = false;      // whether the disk has room to spare was asked
  bool streamingAhead = false;  // it streams before its turn

  static void reserve(void* context, std::uint64_t bytes) {
    auto* turn = static_cast<Turn*>(context);
    turn->workers.budget_.reserve(turn->index, bytes);
    turn->reserved = bytes;
    turn->taken = true;
  }

  // A large picture streams in its turn; or before it, where the disk has room to
  // spare (see mayWriteAhead), asked once: a stream goes from the bitmap to the device
  // with no copy where the system allows, so several side by side cost the workers
  // little.
  static bool claim(void* context) {
    auto* turn = static_cast<Turn*>(context);
    turn->writing = turn->workers.claimWriting(turn->index);
    if (!turn->writing && !turn->aheadAsked) {
      turn->aheadAsked = true;
      turn->streamingAhead = turn->workers.roomToSpare();
    }
    return turn->writing || turn->streamingAhead;
  }
};

BatchWorkers::BatchWorkers(const FileToConvert* files, std::size_t count, const Parallelism& parallelism,
                           KeptOutputFolder& out)
    : files_(files),
      count_(count),
      ahead_(parallelism.picturesAhead != 0
                 ? parallelism.picturesAhead
                 : DescriptorBudget::kPicturesAheadPerJob * std::min(parallelism.jobs, count)),
      out_(out),
      budget_(parallelism.memoryBudget, parallelism.memoryLeft),
      slots_(std::min(ahead_, count)),
      slotFreed_(slots_.size()) {
  const std::size_t wanted = std::min(parallelism.jobs, count);
  for (std::size_t i = 0; i < wanted; ++i) {
    std::thread worker = startHelperThread([this] { work(); });
    if (!worker.joinable()) break;  // fewer workers, then
    threads_.push_back(std::move(worker));
  }
}

BatchWorkers::~BatchWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  convertedOne_.notify_all();
  for (std::condition_variable& freed : slotFreed_) freed.notify_all();
  budget_.cancel();
  for (std::thread& thread : threads_) thread.join();
}

BatchWorkers::Converted BatchWorkers::take(std::size_t index) {
  Slot& slot = slotOf(index);
  std::unique_lock<std::mutex> lock(mutex_);
  convertedOne_.wait(lock, [&] { return slot.written && slot.index == index; });
  Converted taken = std::move(slot.converted);
  slot = Slot();
  tellTurn_.pass();  // taken in order, each once; the slot is free for the file `ahead_` on
  lock.unlock();
  slotFreed_[index % slotFreed_.size()].notify_one();
  return taken;
}

void BatchWorkers::work() {
  for (;;) {
    const std::size_t index = next_.fetch_add(1);
    if (index >= count_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // A file ahead_ or more past the one the teller takes next waits for its slot.
    slotFreed_[index % slotFreed_.size()].wait(
        lock, [&] { return cancelled_ || index < tellTurn_.current() + ahead_; });
    if (cancelled_) return;
    lock.unlock();
    Slot& slot = slotOf(index);
    convert(index, slot);
    if (slot.writing) {
      // It took the writing turn while it decoded, to stream: its save ends that turn.
      lock.lock();
      write(index, lock);
    } else if (slot.streamingAhead || mayWriteAhead(slot)) {
      save(slot);
      lock.lock();
      markWritten(index);
      if (writing_) continue;  // the worker writing now comes to the pictures behind it
      writing_ = true;
    } else {
      lock.lock();
      slot.index = index;
      slot.decoded = true;
      if (writing_) continue;  // the worker writing now comes to it
      writing_ = true;
    }
    writeDecoded(lock);
  }
}

bool BatchWorkers::claimWriting(std::size_t index) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_ || writing_ || !writeTurn_.isTurnOf(index)) return false;
  writing_ = true;
  return true;
}

void BatchWorkers::convert(std::size_t index, Slot& slot) {
  Turn turn{*this, index};
  const WritingTurn writingTurn{Turn::claim, &turn};
  std::uint64_t hash = 0;
  const bool hashed = files_[index].hashForState && hashFileBytes(files_[index].name, hash);
  try {
    slot.picture = std::make_unique<DecodedPicture>();
    const MemoryReservation reservation{Turn::reserve, &turn};
    // Saved while it decodes only once it is the next to be written and takes the
    // writing turn, so that it never overtakes the outputs before it on the disk.
    decodePngFile(files_[index].name.c_str(), *slot.picture, out_, {}, &reservation, &writingTurn);
  } catch (...) {
    // No memory for what holds the picture: that file's cause, not the batch's.
    slot.picture.reset();
    slot.converted = outOfMemory();
  }
  // Its reservation stays until its output is handed on to its name: until then its
  // bytes are in memory still, as the bitmap or as the written file's pages.
  if (!turn.taken) budget_.pass(index);
  slot.converted.reserved = turn.reserved;
  slot.converted.sourceHash = hash;
  slot.converted.sourceHashed = hashed;
  slot.writing = turn.writing;
  slot.streamingAhead = turn.streamingAhead;
}

// A picture decoded before its turn is written at once, beside the others, where that
// can change nothing: one that failed writes nothing, and a bitmap goes ahead only
// where the disk has room to spare for it and for all that every picture in hand may
// still write (each has reserved its bitmap and more, and every picture before it in
// the batch has reserved or passed). No output then finds the disk full that would
// not with one job. A bitmap large enough to stream waits for its turn all the same:
// several of them written through the page cache side by side cost the workers more
// (six photos 5 % slower) than one at a time behind the stream.
bool BatchWorkers::mayWriteAhead(const Slot& slot) {
  if (!slot.picture || slot.picture->outcome != ConvertOutcome::Converted) return true;
  return slot.picture->image.imageSize < BitmapOutput::kStreamedBytes && roomToSpare();
}

bool BatchWorkers::roomToSpare() {
  std::shared_ptr<const OutputFolder> out;
  try {
    out = out_.folder(MissingFolder::Refuse);  // the first picture makes it, in its turn
  } catch (...) {
    return false;
  }
  return out->freeBytes() > budget_.held() + kRoomToSpare;
}

// Writes the bitmap of the picture in `slot`, if it has one, and lets go of it.
void BatchWorkers::save(Slot& slot) {
  if (!slot.picture) return;
  try {
    slot.converted.saved = saveDecodedPicture(*slot.picture, out_);
  } catch (...) {
    slot.converted.saved = outOfMemory().saved;
  }
  slot.picture.reset();  // the output holds its bytes now, not the bitmap
}

// Picture `index` is written (or failed): with `lock` held, the writing turn passes
// over it and every picture after it already written, and the teller, when it waits
// for it, is woken.
void BatchWorkers::markWritten(std::size_t index) {
  Slot& slot = slotOf(index);
  slot.index = index;
  slot.written = true;
  while (writeTurn_.current() < count_) {
    const Slot& next = slotOf(writeTurn_.current());
    if (!next.written || next.index != writeTurn_.current()) break;
    writeTurn_.pass();
  }
  // Only the teller waits for a written picture, and only for the next it takes.
  if (tellTurn_.isTurnOf(index)) convertedOne_.notify_one();
}

// Writes picture `index`, whose turn it is, with the writing turn and `lock` held.
void BatchWorkers::write(std::size_t index, std::unique_lock<std::mutex>& lock) {
  Slot& slot = slotOf(index);
  slot.decoded = false;
  lock.unlock();
  save(slot);
  lock.lock();
  markWritten(index);
}

// Writes the decoded pictures in the batch's order, each whole (or failed and gone)
// before the next begins, so that the disk fills as with one job, should it fill.
// One worker writes at a time, whichever holds the writing turn when it finds the
// next one's picture waiting; the others go on decoding meanwhile instead of waiting
// for their turn. With the writing turn and `lock` held; gives the turn up.
void BatchWorkers::writeDecoded(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    const std::size_t next = writeTurn_.current();
    if (cancelled_ || next >= count_ || !slotOf(next).decoded || slotOf(next).index != next) break;
    write(next, lock);
  }
  writing_ = false;
}

}  // namespace maskpair
