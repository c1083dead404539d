#pragma once
// Pictures of a batch converted side by side, ahead of the thread that tells them.
//
// The threads of a batch, and what each owns:
// - The teller, the batch's own thread (BatchReport): lists the files, takes each
//   one's result from the workers in the batch's order (take), hands its output on to
//   the namer and tells the user. It alone touches the report, the progress line's
//   text, the set of output names written and the folder's state (OutputState: what
//   is up to date, the records, the state file).
// - The workers (BatchWorkers, up to Parallelism::jobs): each takes the next file by
//   an atomic index, hashes its bytes where the state wants them (hashForState),
//   reserves its memory from the MemoryBudget in the batch's order, reads, decodes and
//   composes it into a picture of its own, in its slot. Whichever worker finds the
//   next picture of the batch's order decoded writes it, one at a time (the writing
//   turn), so that a disk that fills fills as with one job. A large picture that is
//   the next to be written while it still decodes takes the turn and streams, as with
//   one job; the pictures behind it decode meanwhile. Where the disk has room to spare
//   for everything in hand, a worker writes a small picture at once, beside the
//   others (mayWriteAhead), and a large one streams before its turn: no output can
//   then find the disk full.
// - The namer (OutputNamer, one per batch): takes each output handed on to its name,
//   in the order handed on.
// - A stream's writer (OutputStream, Linux): writes a large bitmap's stretches while
//   the rest of it is decoded, by the teller with one job; with workers, by the worker
//   whose picture it is, once it holds the writing turn or the disk has room to spare.
// - The progress ticker (ProgressLine): draws the progress line now and then.
//
// Locks: `BatchWorkers::mutex_` guards the slots' flags and whose they are (what a
// slot holds is its worker's until a flag hands it on), the writing and telling turns
// and `cancelled_` (its conditions wake the teller and each worker apart);
// MemoryBudget's mutex its turns and what is held; KeptOutputFolder's mutex the folder
// kept; the namer's mutex its queue and outcomes; the progress line's mutex what it
// shows; the mutex of the pixel blocks kept (platform/linux/zeroed_memory.cpp), taken
// by any of them that makes or frees a bitmap, their list.
// No lock is ever taken while another is held: a worker lets go of `mutex_` before it
// reserves, decodes or writes.
//
// The current folder: files are named by bare names, and outputs go to "out", in the
// current folder, so it must not change while workers run: a batch's workers are
// joined (~BatchWorkers) before its BatchReport returns, and the next folder is
// entered only after that.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/memory_budget.h"
#include "app/turn_order.h"
#include "convert/png_file_converter.h"
#include "platform/output_namer.h"

namespace maskpair {

// How many pictures are decoded side by side, and how much memory they may hold
// together (a picture larger than that runs alone); `memoryLeft`, when given, tells
// what the process may still take now, so that the pictures never take more than
// half of it, however neighbours have grown since the batch began. `outputsOnTheWay`
// is the namer's room (see DescriptorBudget).
struct Parallelism {
  std::size_t jobs = 1;
  std::uint64_t memoryBudget = UINT64_MAX;
  std::uint64_t (*memoryLeft)() = nullptr;
  std::size_t outputsOnTheWay = OutputNamer::kMaxOutputs;
  // How many pictures the workers may have in hand ahead of the one being told (0:
  // DescriptorBudget::kPicturesAheadPerJob for each job).
  std::size_t picturesAhead = 0;
};

// One file of a batch: a bare name in the current folder, and the name the user knows
// it by (the same, or the path it was given as).
struct FileToConvert {
  std::string name;
  std::string shownName;
  bool hashForState = false;  // its bytes are hashed before it is decoded, for the state's record
};

class BatchWorkers {
 public:
  // What a worker made of one file: its bitmap written, not yet named, or why not.
  struct Converted {
    SavedPicture saved;
    std::uint64_t reserved = 0;    // of the memory budget, until giveBack
    std::uint64_t sourceHash = 0;  // with hashForState: its bytes' hash, when they could be read
    bool sourceHashed = false;
  };

  // For the `count` files from `files` on; their indexes here count from 0. The
  // workers together may be up to Parallelism::picturesAhead pictures ahead.
  // Their outputs go to `out`.
  BatchWorkers(const FileToConvert* files, std::size_t count, const Parallelism& parallelism,
               KeptOutputFolder& out);
  // Gives up what is still to come: no file is taken from now on, a worker's waits end,
  // and what the files after the last one taken made is dropped (outputs written but
  // not named leave nothing behind).
  ~BatchWorkers();
  BatchWorkers(const BatchWorkers&) = delete;
  BatchWorkers& operator=(const BatchWorkers&) = delete;

  // Whether any worker's thread could be had.
  bool running() const { return !threads_.empty(); }

  // What became of file `index`, once it is converted; taken in the batch's order.
  Converted take(std::size_t index);
  // What a file taken held of the budget is free again.
  void giveBack(std::uint64_t bytes) { budget_.giveBack(bytes); }

 private:
  // Where one file's picture waits, from its worker to the teller. A worker fills the
  // slot of the file it took alone; once `decoded` or `written` is set, under
  // `mutex_`, whoever writes it, or the teller, takes it on.
  struct Slot {
    std::size_t index = SIZE_MAX;             // the file whose flags these are, once set
    std::unique_ptr<DecodedPicture> picture;  // none when it failed before it was decoded
    Converted converted;
    bool writing = false;         // it holds the writing turn, taken to stream while it decoded
    bool streamingAhead = false;  // it streamed while it decoded, before its turn
    bool decoded = false;         // waiting for its turn to be written
    bool written = false;         // written (or failed) and not yet taken
  };
  // File i's slot. Files are taken no further than `ahead_` past the one the teller
  // takes next, so no two files in hand ever share one.
  Slot& slotOf(std::size_t index) { return slots_[index % slots_.size()]; }
  void work();
  void convert(std::size_t index, Slot& slot);
  struct Turn;  // a picture's turns, as its decoding asks for them
  // Gives the writing turn to picture `index` when it is its turn and nobody writes.
  bool claimWriting(std::size_t index);
  bool mayWriteAhead(const Slot& slot);
  // Whether the disk has room to spare for a picture written before its turn.
  bool roomToSpare();
  void save(Slot& slot);
  void markWritten(std::size_t index);
  void write(std::size_t index, std::unique_lock<std::mutex>& lock);
  void writeDecoded(std::unique_lock<std::mutex>& lock);

  // What the disk must have beyond what the pictures in hand may still write, for a
  // picture to be written before its turn.
  static constexpr std::uint64_t kRoomToSpare = std::uint64_t{64} << 20;

  const FileToConvert* const files_;
  const std::size_t count_;
  const std::size_t ahead_;  // how far past the file being told a worker may go
  KeptOutputFolder& out_;
  MemoryBudget budget_;
  std::atomic<std::size_t> next_{0};  // the next file a worker takes
  std::mutex mutex_;
  // Each wakes only who waits for it: the teller for the file it takes next to be
  // converted; a worker for the slot of the file it took to be freed, which the
  // teller's taking the file `ahead_` before it does (one condition a slot).
  std::condition_variable convertedOne_;
  std::vector<Slot> slots_;
  std::vector<std::condition_variable> slotFreed_;
  TurnOrder writeTurn_;     // the next picture to be written
  bool writing_ = false;    // a worker holds the writing turn: it writes, or streams its picture
  TurnOrder tellTurn_;      // the next file the teller takes
  bool cancelled_ = false;  // the batch is given up
  std::vector<std::thread> threads_;
};

}  // namespace maskpair
